// Runs before the sign-in tests (file order): a stored token would skip the sign-in window.
// Start-up measured beside a minimal WebKitGTK window: the time from starting the program to its
// sign-in window on screen (a first start: no token, so the sign-in window opens), and the resident
// and proportional memory of the program with its web processes once it is there. Reported, never
// asserted.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { runBounded } from './bounded.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { PENNOX_BINARY, E2E_OUT, E2E_APP_ENV } = process.env;
const appEnv = JSON.parse(E2E_APP_ENV);
const kRuns = 3;

const scratch = mkdtempSync(join(tmpdir(), 'pennox-startup-'));
const baseline = join(scratch, 'blank-window');
const compiled = runBounded(
  'sh',
  ['-c', `cc -O2 -o ${baseline} ${join(here, 'baseline', 'blank-window.c')} $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)`],
  { encoding: 'utf8' },
);
const skip = compiled.status !== 0 ? `the baseline window does not build: ${compiled.stderr.slice(0, 200)}` : false;

function viewable(title, env) {
  const r = runBounded('xwininfo', ['-name', title], { env, encoding: 'utf8', timeout: 5000 });
  return r.status === 0 && r.stdout.includes('IsViewable');
}

function descendants(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

// Resident and proportional set sizes summed over the program and its web processes: the
// proportional one shares each page among the processes that map it, so libraries both load are
// not counted twice.
function memoryKb(pid) {
  const total = { rss: 0, pss: 0 };
  for (const p of descendants(pid)) {
    try {
      total.rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
      total.pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone
    }
  }
  return total;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The way the program's web processes paint, as it chose for this machine (CPU painting where
// OpenGL is software): the blank window is given the same choice, so that both are measured alike.
const kPainting = 'WEBKIT_SKIA_ENABLE_CPU_RENDERING';
let painting;
function paintingOf(pid) {
  for (const p of descendants(pid)) {
    try {
      const found = readFileSync(`/proc/${p}/environ`, 'latin1').split('\0').find((v) => v.startsWith(`${kPainting}=`));
      if (found) return found.slice(kPainting.length + 1);
    } catch {
      // gone
    }
  }
  return undefined;
}

async function measure(program, args, title) {
  const home = mkdtempSync(join(scratch, 'home-'));
  const env = {
    ...appEnv,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: home, // a single-instance socket of its own
    ...(painting === undefined ? {} : { [kPainting]: painting }),
  };
  const start = performance.now();
  const child = spawn(program, args, { env, stdio: 'ignore', detached: true });
  try {
    const end = Date.now() + 30000;
    while (!viewable(title, env)) {
      if (Date.now() > end) throw new Error(`${title} did not appear`);
      await sleep(10);
    }
    const ms = performance.now() - start;
    await sleep(1500); // let the web processes settle
    const kb = memoryKb(child.pid);
    if (program === PENNOX_BINARY) painting = paintingOf(child.pid);
    return { ms, mb: kb.rss / 1024, pssMb: kb.pss / 1024 };
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await sleep(300);
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

test('start-up time and memory beside a blank WebKitGTK window', { skip }, async () => {
  const ours = [];
  const blank = [];
  // A run that does not come up on a loaded machine is reported and left out of the medians.
  const failed = [];
  const attempt = async (list, ...args) => {
    try {
      list.push(await measure(...args));
    } catch (e) {
      failed.push(e.message);
    }
  };
  for (let i = 0; i < kRuns; i++) {
    await attempt(ours, PENNOX_BINARY, [], 'Ostrane - Connexion');
    await attempt(blank, baseline, [], 'blank-baseline');
  }
  if (failed.length) console.log(`start-up: runs left out: ${failed.join('; ')}`);
  assert.ok(ours.length > 0 && blank.length > 0, failed.join('; '));
  const report = {
    runs: { ours: ours.length, blank: blank.length },
    signInWindowMs: Math.round(median(ours.map((r) => r.ms))),
    blankWindowMs: Math.round(median(blank.map((r) => r.ms))),
    residentMb: Math.round(median(ours.map((r) => r.mb))),
    blankResidentMb: Math.round(median(blank.map((r) => r.mb))),
    painting: painting === '1' ? 'cpu' : 'default',
    proportionalMb: Math.round(median(ours.map((r) => r.pssMb))),
    blankProportionalMb: Math.round(median(blank.map((r) => r.pssMb))),
  };
  report.timeRatio = +(report.signInWindowMs / report.blankWindowMs).toFixed(2);
  report.memoryRatio = +(report.residentMb / report.blankResidentMb).toFixed(2);
  report.proportionalMemoryRatio = +(report.proportionalMb / report.blankProportionalMb).toFixed(2);
  console.log(`start-up: ${JSON.stringify(report)}`);
  writeFileSync(join(E2E_OUT, 'startup.json'), `${JSON.stringify(report, null, 2)}\n`);
  assert.ok(report.residentMb > 0 && report.blankResidentMb > 0);
  rmSync(scratch, { recursive: true, force: true });
});
