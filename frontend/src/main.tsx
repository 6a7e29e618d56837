// Entry of every window: theme and language from the stored preferences, the reload on a sign-in
// anywhere, then the application.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { hasBridge } from './api/bridge';
import { kAuthSuccessEvent, listen } from './api/shell';
import { App } from './app/App';
import { tellWhenPainted } from './shared/firstPaint';
import { preloadHomeScreen } from './app/homeScreen';
import { preloadLoginScreen } from './app/loginScreens';
import { startMigrationCheck } from './session/MigrationGate';
import { startSessionCheck } from './session/useSessionBootstrap';
import i18n, { initialLanguage } from './i18n';
import { applyTheme, initialTheme } from './i18n/theme';
import './app/index.css';

// The start's steps in the page, for the start-up benchmark's split: the entry run, its texts in,
// the first render asked (the session's own are in useSessionBootstrap).
performance.mark('start-entry');

// A window opens at the shell's entry page, which the routes know as "/": the address is put right
// before the first render rather than redirected after it, which would draw the frame twice.
if (window.location.pathname === '/index.html') window.history.replaceState(window.history.state, '', `/${window.location.search}${window.location.hash}`);
applyTheme(initialTheme());

// How long a window's first render waits for its first step (the main window's stored session,
// the sign-in window's screens).
const kFirstStepWaitMs = 1000;

// The shell's calls go out at once, while the texts are made ready: none of them needs the texts.
let firstStep: Promise<void> = Promise.resolve();
if (hasBridge()) {
  void listen(kAuthSuccessEvent, () => window.location.reload()).catch(() => {});
  startMigrationCheck();
  if (window.__PENNOX__!.window.label === 'main') firstStep = startSessionCheck(preloadHomeScreen);
}
// The sign-in window (or a sign-in page in another): its first frame is the whole page.
const screens = preloadLoginScreen(window.location.pathname);
if (screens) firstStep = Promise.all([firstStep, screens]).then(() => {});
// An English start waits for its texts (read apart from the entry), rather than drawing in French;
// texts that cannot be read leave the start in French, never without a window.
const texts = i18n.changeLanguage(initialLanguage()).then(
  () => performance.mark('start-texts'),
  () => {},
);
// The main window renders once the session's first step is taken: a start without a session
// then opens the sign-in window at once, its calls not answered behind a render nobody sees
// (the main window stays hidden), and a stored one has its requests out before the render.
// A step that does not settle soon leaves the render to go ahead.
const wait = new Promise<void>((r) => setTimeout(r, kFirstStepWaitMs));
void Promise.all([texts, Promise.race([firstStep, wait]).catch(() => {})]).then(render);

function render() {
  performance.mark('start-render');
  const root = document.getElementById('root')!;
  // The window shows once this page has drawn its first content.
  tellWhenPainted(root);
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
