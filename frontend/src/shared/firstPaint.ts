// The shell keeps every window hidden until its page has drawn something, so that a window never
// appears black or empty: the page tells it once the first content is in the document, and with
// it the page's background colour, which the shell gives the window for any frame the page has not
// drawn (and keeps for the next start). A hidden page runs no animation frames, so the word goes
// out after the commit rather than after a frame; the shell then maps the window where it is not
// seen yet, and the page says again once a frame has been drawn there, which reveals it.
import { bridge, hasBridge } from '../api/bridge';

/** The page's background as "#rrggbb" (the theme in use), or '' when it cannot be read. */
export function pageBackground(): string {
  const colour = getComputedStyle(document.body).backgroundColor;
  const rgb = /^rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)$/.exec(colour);
  if (!rgb || (rgb[4] !== undefined && Number(rgb[4]) < 1)) return '';
  return `#${rgb.slice(1, 4).map((c) => Number(c).toString(16).padStart(2, '0')).join('')}`;
}

let painted = false;
// Animation frames run in the mapped window before it is revealed.
const kFramesBeforeSeen = 3;

function tell(frame = false): void {
  if (!hasBridge()) return;
  painted = true;
  void bridge().window.painted(pageBackground(), frame).catch(() => {});
}

/** Tells the shell once `root` holds its first content (at once if it already does). */
export function tellWhenPainted(root: HTMLElement): void {
  if (!hasBridge()) return;
  const told = () => {
    observer.disconnect();
    // After the commit's own work (its layout effects), in the next task; then once the window,
    // mapped, has run a few animation frames: the first ones drawn have reached the window.
    setTimeout(() => {
      tell();
      let frames = 0;
      const counted = () => (++frames < kFramesBeforeSeen ? requestAnimationFrame(counted) : tell(true));
      requestAnimationFrame(counted);
    }, 0);
  };
  const observer = new MutationObserver(() => {
    if (root.firstElementChild) told();
  });
  if (root.firstElementChild) return told();
  observer.observe(root, { childList: true });
}

/** The theme changed: the window's background follows the page's (told with the first paint until then). */
export function tellBackground(): void {
  if (painted) tell();
}
