// The window's first screen drawn. The start's background work (the synchronisation refresh)
// waits for it, so that the screen's own calls are not queued behind that work in the shell and
// the service. The wait is bounded: a start that draws no library goes on after kLongestWaitMs.

const kLongestWaitMs = 1500;

let drawn = false;
const waiting = new Set<() => void>();

/** The first screen's content is on screen: whatever waits for it goes on. */
export function firstScreenDrawn(): void {
  if (drawn) return;
  drawn = true;
  for (const go of [...waiting]) go();
}

/** Resolves once the first screen is drawn, or after kLongestWaitMs at the latest. */
export function afterFirstScreen(): Promise<void> {
  if (drawn) return Promise.resolve();
  return new Promise((resolve) => {
    const go = () => {
      clearTimeout(timer);
      waiting.delete(go);
      resolve();
    };
    const timer = setTimeout(go, kLongestWaitMs);
    waiting.add(go);
  });
}

/** Back to a window whose first screen is not drawn yet (tests). */
export function resetFirstScreen(): void {
  drawn = false;
}
