// What the screen shows while a window starts, as a user's eye sees it: the grab tool
// (baseline/frames.c) paints the desktop a colour of its own, then reports each top-level window
// mapped and each change of its area on the screen. From those lines: when the window appeared,
// when its first content (a frame of more than one colour) and its first stable frame showed, and
// how long it was on screen without content (a single colour of its own: black, white, a fill).
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

/** The desktop's colour while the grab tool runs: no page or window fill of ours is this colour. */
export const kDesktop = '3a6ea5';
/** How often the screen is grabbed. */
export const kGrabEveryMs = 20;
/** A frame of content is stable once the window's area stays the same this long. */
export const kStableMs = 300;

/** Starts the grab tool (`tool`) on the display of `env`; resolves once it watches. */
export async function watchScreen(tool, env, durationMs = 30000) {
  const child = spawn(tool, [String(kGrabEveryMs), String(durationMs), kDesktop], { env, stdio: ['pipe', 'pipe', 'ignore'] });
  const lines = [];
  let ready;
  const isReady = new Promise((resolve, reject) => {
    ready = resolve;
    child.once('exit', () => reject(new Error('the screen grab tool ended before it watched')));
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    if (line.startsWith('ready ')) ready();
  });
  const ended = new Promise((resolve) => child.once('exit', resolve));
  // Bounded: a tool that never says it watches fails the run rather than missing the first frames.
  const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
  await isReady.finally(() => clearTimeout(timer));
  return {
    lines,
    /** Ends the tool (its input closed) and resolves with every line it wrote. */
    async stop() {
      child.stdin.end();
      const bound = setTimeout(() => child.kill('SIGKILL'), 3000);
      await ended;
      clearTimeout(bound);
      return lines;
    },
  };
}

/** The lines as events: { kind, t, id, ... } in order. */
export function parseFrames(lines) {
  const events = [];
  for (const line of lines) {
    const [kind, t, id, a, b, c, d] = line.split(' ');
    if (kind === 'map') events.push({ kind, t: Number(t), id, x: Number(a), y: Number(b), w: Number(c), h: Number(d) });
    else if (kind === 'unmap') events.push({ kind, t: Number(t), id });
    else if (kind === 'frame') events.push({ kind, t: Number(t), id, single: a === 'single', value: b });
  }
  return events;
}

/**
 * The first window mapped with at least `minArea` pixels that stays on screen, seen from its map:
 * `mappedAt`, `ownAt` (its area first showed anything but the desktop), `contentAt` (its first frame
 * of content), `stableAt` (its first frame of content that then stayed `kStableMs`, or to the end),
 * `firstOwn` (the first frame it showed of its own: { single, value }), `emptyMs` (on screen
 * without content: from `ownAt` to `contentAt`, 0 when its first own frame was content), and the
 * single colours it showed before its content. Null when no window came.
 */
export function windowStart(lines, { minArea = 0, endAt = Infinity } = {}) {
  const events = parseFrames(lines);
  const gone = new Set(events.filter((e) => e.kind === 'unmap').map((e) => e.id));
  const map = events.find((e) => e.kind === 'map' && !gone.has(e.id) && e.w * e.h >= minArea);
  if (!map) return null;
  const frames = events.filter((e) => e.kind === 'frame' && e.id === map.id);
  const own = frames.filter((f) => !(f.single && f.value === kDesktop));
  const firstOwn = own[0];
  const content = own.find((f) => !f.single);
  let stable = null;
  for (let i = 0; i < own.length; i++) {
    if (own[i].single) continue;
    const next = own[i + 1]?.t ?? endAt;
    if (next - own[i].t >= kStableMs) {
      stable = own[i];
      break;
    }
  }
  const fills = [...new Set(own.filter((f) => f.single && (!content || f.t < content.t)).map((f) => f.value))];
  return {
    mappedAt: map.t,
    size: [map.w, map.h],
    ownAt: firstOwn?.t ?? null,
    contentAt: content?.t ?? null,
    stableAt: stable?.t ?? null,
    firstOwn: firstOwn ? { single: firstOwn.single, value: firstOwn.value } : null,
    emptyMs: firstOwn && content ? Math.max(0, Math.round(content.t - firstOwn.t)) : null,
    fills,
  };
}
