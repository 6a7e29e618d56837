// How the web processes run the page's scripts. The engine's top tier recompiles the editor's hot
// functions again and again over a writing session (each chapter switch and its keys), and what it
// keeps of each compilation grows with the session without bound; the tier below runs the page's
// code fast enough for an editor and keeps a small fraction of that.
#pragma once

namespace pennox::shell {

// Asks the web processes (started later, with this environment) to stop at the engine's
// optimising tier below the top one, unless the user has chosen either way; to run before the
// first web process starts.
void choose_script_tiers();

}  // namespace pennox::shell
