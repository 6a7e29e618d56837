// The schedules of the seeded random test of the real window (random-window.test.mjs): which
// seeds run, and the steps each seed draws. A schedule depends on its seed alone, so that
// `E2E_SEED=N` plays the same steps again; a step that cannot apply when it comes (no chapter
// open, the book gone) is passed over.

/** A small seeded generator (mulberry32), as the month of sessions uses. */
export function random(seed) {
  let s = seed | 0;
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The seeds CI runs; E2E_SEED=N runs one, E2E_RANDOM_SEEDS="1-100" or "3,8,21" a sweep.
export const kCiSeeds = [3, 8];

export function seedsToRun(env = process.env) {
  if (env.E2E_SEED) return [Number(env.E2E_SEED)];
  const list = env.E2E_RANDOM_SEEDS;
  if (!list) return kCiSeeds;
  const out = [];
  for (const part of list.split(',')) {
    const [from, to] = part.split('-').map((n) => Number(n.trim()));
    for (let n = from; n <= (Number.isFinite(to) ? to : from); n++) out.push(n);
  }
  return out;
}

// What the window and the other machine do, with how often each comes.
const kSteps = [
  ['type', 8],
  ['save', 4],
  ['switchChapter', 2],
  ['switchVersion', 1],
  ['offline', 1.5],
  ['cut', 1],
  ['stall', 1],
  ['kill', 1],
  ['otherSave', 2.5],
  ['otherDeleteChapter', 0.7],
  ['refreshWindow', 1.5],
  ['refreshOther', 1.5],
];

/**
 * The steps of seed `seed`: `count` of them, each { kind, pick } where `pick` (0..1) chooses
 * among what the step can take when it comes (a chapter, a version, a length of time); the
 * other machine deletes the whole book at most once, in the last third.
 */
export function drawSchedule(seed, count) {
  const rnd = random(seed);
  const total = kSteps.reduce((n, [, w]) => n + w, 0);
  const steps = [];
  for (let i = 0; i < count; i++) {
    let at = rnd() * total;
    let kind = kSteps[0][0];
    for (const [k, w] of kSteps) {
      if (at < w) {
        kind = k;
        break;
      }
      at -= w;
    }
    steps.push({ kind, pick: rnd() });
  }
  if (rnd() < 0.25) steps.splice(Math.floor(count * (2 / 3) + rnd() * (count / 3)), 0, { kind: 'otherDeleteBook', pick: rnd() });
  return steps;
}
