// Start-up measured beside a minimal WebKitGTK window, reported, never asserted, in two starts:
// - a first start (no token, so the sign-in window opens): the time from starting the program to
//   its sign-in window mapped (unseen until its page's frame is there: the screen's figures below
//   say when it showed), and the memory of the program with its web processes then;
// - a start with a stored session (the author signed in before, the service on loopback): the time
//   from the program's start to the first frame after its library is drawn, and the memory then,
//   with the start's steps in the shell and the page (from the program's start).
// Each figure is given as its median [min, max] on each side, and as the ratio within each pair.
// The first start runs before the author signs in: a stored token would skip the sign-in window.
// Both starts are also watched on the screen (frames.mjs): when the window's first stable frame of
// content showed, beside a bare web-view window and a bare GTK window in the same run, and how long
// a window stood on screen without content; a window whose first frame is a fill other than the
// page's background fails the run, in the dark theme and in the light one (an author's starts with
// and without a session after choosing it).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, realpathSync, rmSync, watch, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { runBounded } from './bounded.mjs';
import { watchScreen, windowStart } from './frames.mjs';
import { App, processTree, programIn, Service, serviceSkipReason } from './support.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { PENNOX_BINARY, E2E_OUT, E2E_APP_ENV } = process.env;
const appEnv = JSON.parse(E2E_APP_ENV);
const kRuns = 5;

const scratch = mkdtempSync(join(tmpdir(), 'pennox-startup-'));
const baseline = join(scratch, 'blank-window');
const bareGtk = join(scratch, 'bare-gtk');
const grabber = join(scratch, 'frames');
const compiled = runBounded(
  'sh',
  [
    '-c',
    `cc -O2 -o ${baseline} ${join(here, 'baseline', 'blank-window.c')} $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0) &&
     cc -O2 -o ${bareGtk} ${join(here, 'baseline', 'bare-gtk.c')} $(pkg-config --cflags --libs gtk+-3.0) &&
     cc -O2 -o ${grabber} ${join(here, 'baseline', 'frames.c')} $(pkg-config --cflags --libs x11)`,
  ],
  { encoding: 'utf8' },
);
const skip = compiled.status !== 0 ? `the baseline windows do not build: ${compiled.stderr.slice(0, 200)}` : false;
// The page background of each theme: the only single colour a window may show before its content.
const kThemeBackground = { dark: '1e1e22', light: 'fbfbfa' };
// Asked before either test is declared: an await between them would let the file's clean-up run
// once the first is over, before the second has begun.
const withoutService = await serviceSkipReason();

function viewable(title, env) {
  const r = runBounded('xwininfo', ['-name', title], { env, encoding: 'utf8', timeout: 5000 });
  return r.status === 0 && r.stdout.includes('IsViewable');
}

// Resident and proportional set sizes summed over the program and its web processes: the
// proportional one shares each page among the processes that map it, so libraries both load are
// not counted twice. It also shares them with any other process of the machine that maps them
// (another WebKit program): the private set, pages no other process maps, does not move with those.
function memoryKb(pid) {
  const total = { rss: 0, pss: 0, private: 0 };
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);
  for (const p of processTree(pid)) {
    try {
      total.rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      total.pss += field(rollup, 'Pss');
      total.private += field(rollup, 'Private_Clean') + field(rollup, 'Private_Dirty');
    } catch {
      // gone
    }
  }
  return total;
}

// The proportional set of each process, by the kind of mapping it lies in (kilobytes), so that what
// a start costs beyond the blank window can be told apart: the heaps, the code, fonts, buffers.
function mappingKind(name, perms) {
  if (name === '') return perms.includes('x') ? 'anon-exec (JIT)' : 'anon (JS heap, bmalloc/libpas, malloc arenas)';
  if (name === '[heap]') return 'brk heap';
  if (name.startsWith('[anon:')) return name;
  if (name.startsWith('[')) return 'stack, vdso';
  if (/memfd:|\/dev\/shm|SYSV/.test(name)) return 'shared buffers (memfd, shm)';
  if (name.startsWith('/dev/dri')) return 'GPU';
  if (/libwebkit|libjavascriptcore/.test(name)) return perms.includes('x') ? 'WebKit, JSC code' : 'WebKit, JSC data';
  if (/libicudata/.test(name)) return 'ICU data';
  if (/\.(ttf|otf|ttc|pfb|woff2?)$|fontconfig/.test(name)) return 'fonts';
  if (/\.so[.\d]*$/.test(name)) return perms.includes('x') ? 'other libraries, code' : 'other libraries, data';
  if (name === realpathSync(PENNOX_BINARY)) return 'program';
  return 'other files';
}
function mappingsKb(pid) {
  const out = {};
  for (const p of processTree(pid)) {
    let role;
    let text;
    try {
      role = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      text = readFileSync(`/proc/${p}/smaps`, 'utf8');
    } catch {
      continue; // gone
    }
    if (/^(bash|sh|dbus)/.test(role)) continue;
    role = role.startsWith('WebKitWebProc') ? 'web' : role.startsWith('WebKitNetwork') ? 'network' : role.startsWith('WebKitGPU') ? 'gpu' : 'ui';
    const kinds = (out[role] ??= {});
    let kind = null;
    for (const line of text.split('\n')) {
      const head = /^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (head) kind = mappingKind(head[2], head[1]);
      else if (kind && line.startsWith('Pss:')) kinds[kind] = (kinds[kind] ?? 0) + Number(line.split(/\s+/)[1]);
    }
  }
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The way the program's web processes paint, as it chose for this machine (CPU painting where
// OpenGL is software): the blank window is given the same choice, so that both are measured alike.
const kPainting = 'WEBKIT_SKIA_ENABLE_CPU_RENDERING';
let painting;
function paintingOf(pid) {
  for (const p of processTree(pid)) {
    try {
      const found = readFileSync(`/proc/${p}/environ`, 'latin1').split('\0').find((v) => v.startsWith(`${kPainting}=`));
      if (found) return found.slice(kPainting.length + 1);
    } catch {
      // gone
    }
  }
  return undefined;
}

// The program in the tree of `pid` (under the bus of its own), else `pid`.
function programOf(pid, program) {
  const wanted = realpathSync(program);
  for (const p of processTree(pid)) {
    try {
      if (realpathSync(`/proc/${p}/exe`) === wanted) return p;
    } catch {
      // gone
    }
  }
  return pid;
}

/** Waits (bounded) until the screen shows the window's first stable frame of content. */
async function stableOnScreen(screen, options, boundMs = 15000) {
  const end = Date.now() + boundMs;
  let seen = windowStart(screen.lines, { ...options, endAt: Date.now() });
  while (!seen?.stableAt && Date.now() < end) {
    await sleep(50);
    seen = windowStart(screen.lines, { ...options, endAt: Date.now() });
  }
  return seen;
}

/** What the screen showed of a start that began at `startedAt`, in ms from it. */
function screenFigures(seen, startedAt) {
  if (!seen) return { screen: null };
  const from = (t) => (t === null ? null : Math.round(t - startedAt));
  return {
    paintedMs: from(seen.stableAt),
    screen: { mapped: from(seen.mappedAt), own: from(seen.ownAt), content: from(seen.contentAt), stable: from(seen.stableAt), emptyMs: seen.emptyMs, firstOwn: seen.firstOwn, fills: seen.fills },
  };
}

/** The GLib CRITICAL and WARNING lines of the program and its web processes in `text` (the bus and
 * the credential store write to the same output; theirs are left aside). */
function glibWarnings(text) {
  return text.split('\n').filter((line) => /(CRITICAL|WARNING) \*\*/.test(line) && !/^(\*\* )?\((gnome-keyring|dbus|at-spi)[\w-]*:\d+\)/.test(line));
}

// A first start as a new user makes it: a fresh account folder, and a session bus of its own on
// which the credential store starts only when the program asks it (no keyring daemon running yet).
/** The shell's start steps noted so far in `file` (none before its first). */
function marksIn(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
}

/**
 * Stops the web processes of the program under `pid` for `ms` once the shell has noted `step`
 * (bounded), as a busy machine may hold them: resolves with how many were stopped.
 */
async function stallWebProcesses(pid, marksFile, step, ms) {
  const end = Date.now() + 30000;
  const web = () =>
    processTree(pid).filter((p) => {
      try {
        return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProc');
      } catch {
        return false; // gone
      }
    });
  // Found once the page loads, and the step watched for as the shell writes it (the file is
  // replaced at each step), so that the stop follows the step at once.
  let found = [];
  const reached = () => {
    const marks = marksIn(marksFile);
    if (!found.length && 'login-load-committed' in marks) found = web();
    return step in marks;
  };
  await new Promise((resolve) => {
    const watcher = watch(dirname(marksFile), () => reached() && done());
    const timer = setInterval(() => (reached() || Date.now() > end) && done(), 20);
    function done() {
      watcher.close();
      clearInterval(timer);
      resolve();
    }
  });
  if (!reached()) return 0;
  const stopped = found.filter((p) => {
    try {
      process.kill(p, 'SIGSTOP');
      return true;
    } catch {
      return false; // gone
    }
  });
  await sleep(ms);
  for (const p of stopped) process.kill(p, 'SIGCONT');
  return stopped.length;
}

// `folders`: the account's folders to start in (an author's, whose preferences it then reads), else
// a fresh one. `stallMs`: the web processes are stopped that long once the sign-in page has said it
// painted.
async function measure(program, args, title, folders = null, { stallMs = 0 } = {}) {
  const home = mkdtempSync(join(scratch, 'home-'));
  const env = {
    ...appEnv,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    ...folders,
    XDG_RUNTIME_DIR: home, // a single-instance socket of its own
    PENNOX_START_MARKS_FILE: join(home, 'start-marks.json'),
    ...(painting === undefined ? {} : { [kPainting]: painting }),
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const screen = await watchScreen(grabber, env);
  const startedAt = Date.now();
  const start = performance.now();
  const child = spawn('dbus-run-session', ['--', program, ...args], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const stderr = [];
  child.stderr.on('data', (c) => stderr.push(c));
  const stalled = stallMs ? stallWebProcesses(child.pid, env.PENNOX_START_MARKS_FILE, 'login-painted', stallMs) : Promise.resolve(0);
  try {
    const end = Date.now() + 30000;
    while (!viewable(title, env)) {
      if (Date.now() > end) throw new Error(`${title} did not appear`);
      await sleep(10);
    }
    const ms = performance.now() - start;
    const seen = await stableOnScreen(screen, { minArea: 400 * 400 });
    await sleep(1500); // let the web processes settle
    const pid = programOf(child.pid, program);
    const kb = memoryKb(pid);
    if (program === PENNOX_BINARY) painting = paintingOf(pid);
    let steps;
    try {
      const marks = JSON.parse(readFileSync(env.PENNOX_START_MARKS_FILE, 'utf8'));
      steps = Object.fromEntries(Object.entries(marks).map(([name, at]) => [name, Math.round(at - startedAt)]));
    } catch {
      // a program that notes no steps (the baselines)
    }
    const warnings = glibWarnings(Buffer.concat(stderr).toString());
    return { stalled: await stalled, ms, mb: kb.rss / 1024, pssMb: kb.pss / 1024, privateMb: kb.private / 1024, mappings: mappingsKb(pid), steps, warnings, ...screenFigures(seen, startedAt) };
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await screen.stop();
    await sleep(300);
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
/** [median, min, max] of `xs`, rounded to `digits`. */
function spread(xs, digits = 0) {
  const round = (x) => +x.toFixed(digits);
  return [round(median(xs)), round(Math.min(...xs)), round(Math.max(...xs))];
}
/** Medians of our starts beside the blank window's, each with its ratio; `timeName` names our time. */
function startupReport(ours, blank, timeName, extra = {}) {
  const of = (runs, key) => Math.round(median(runs.map((r) => r[key])));
  const report = {
    runs: { ours: ours.length, blank: blank.length },
    [timeName]: of(ours, 'ms'),
    blankWindowMs: of(blank, 'ms'),
    residentMb: of(ours, 'mb'),
    blankResidentMb: of(blank, 'mb'),
    ...extra,
    proportionalMb: of(ours, 'pssMb'),
    blankProportionalMb: of(blank, 'pssMb'),
    privateMb: of(ours, 'privateMb'),
    blankPrivateMb: of(blank, 'privateMb'),
  };
  report.timeRatio = +(report[timeName] / report.blankWindowMs).toFixed(2);
  report.memoryRatio = +(report.residentMb / report.blankResidentMb).toFixed(2);
  report.proportionalMemoryRatio = +(report.proportionalMb / report.blankProportionalMb).toFixed(2);
  report.privateMemoryRatio = +(report.privateMb / report.blankPrivateMb).toFixed(2);
  // Each run as [ms, Pss MB], in the order they ran (ours and the blank window in turns): Pss moves
  // with the other WebKit programs of the machine, and the medians alone hide how far apart runs are.
  const each = (runs) => runs.map((r) => [Math.round(r.ms), Math.round(r.pssMb)]);
  report.eachRun = { ours: each(ours), blank: each(blank) };
  // Median [min, max] of each side, and of the ratio within each pair (ours beside the blank
  // window that ran right after it).
  const pairs = (key) => ours.slice(0, blank.length).map((r, i) => r[key] / blank[i][key]);
  report.timeMs = { ours: spread(ours.map((r) => r.ms)), blank: spread(blank.map((r) => r.ms)), pairRatio: spread(pairs('ms'), 2) };
  report.pssMb = { ours: spread(ours.map((r) => r.pssMb)), blank: spread(blank.map((r) => r.pssMb)), pairRatio: spread(pairs('pssMb'), 2) };
  // Our start's steps, in ms from the program's start: median [min, max] over the runs.
  if (ours.some((r) => r.steps)) {
    const names = [...new Set(ours.flatMap((r) => Object.keys(r.steps ?? {})))];
    const steps = names.map((name) => [name, spread(ours.filter((r) => r.steps?.[name] !== undefined).map((r) => r.steps[name]))]);
    steps.sort((a, b) => a[1][0] - b[1][0]);
    report.steps = Object.fromEntries(steps);
  }
  // Per process and kind of mapping: [ours, blank] medians of Pss in MB, the largest gaps first.
  const rows = [];
  const keys = new Set([...ours, ...blank].flatMap((r) => Object.entries(r.mappings ?? {}).flatMap(([role, k]) => Object.keys(k).map((kind) => `${role}: ${kind}`))));
  const mb = (runs, key) => {
    const [role, kind] = key.split(': ');
    return +(median(runs.map((r) => r.mappings?.[role]?.[kind] ?? 0)) / 1024).toFixed(1);
  };
  for (const key of keys) rows.push([key, mb(ours, key), mb(blank, key)]);
  rows.sort((a, b) => b[1] - b[2] - (a[1] - a[2]));
  report.proportionalByMapping = Object.fromEntries(rows.map(([key, o, b]) => [key, [o, b]]));
  return report;
}

/**
 * The screen's side of a benchmark: the first stable frame of content of ours beside the bare
 * web-view window's and the bare GTK window's (median [min, max], ms from the start), the ratio to
 * the web-view window within each pair, how long each window stood on screen without content
 * (each run), and the first frame each of ours showed of its own.
 */
function screenReport(ours, webView, gtk) {
  const painted = (runs) => runs.map((r) => r.paintedMs).filter((ms) => typeof ms === 'number');
  const pairs = ours.slice(0, webView.length).flatMap((r, i) => (r.paintedMs && webView[i].paintedMs ? [r.paintedMs / webView[i].paintedMs] : []));
  const spreadOf = (xs, digits) => (xs.length ? spread(xs, digits) : null);
  return {
    paintedMs: { ours: spreadOf(painted(ours)), webView: spreadOf(painted(webView)), gtk: spreadOf(painted(gtk)) },
    paintedRatioToWebView: spreadOf(pairs, 2),
    paintedRatioToGtk: painted(gtk).length && painted(ours).length ? +(median(painted(ours)) / median(painted(gtk))).toFixed(2) : null,
    mappedWithoutContentMs: { ours: ours.map((r) => r.screen?.emptyMs ?? null), webView: webView.map((r) => r.screen?.emptyMs ?? null), gtk: gtk.map((r) => r.screen?.emptyMs ?? null) },
    eachRun: { ours: ours.map((r) => r.screen), webView: webView.map((r) => r.screen), gtk: gtk.map((r) => r.screen) },
  };
}

/**
 * Fails on a window of ours whose first frame of its own was a fill other than the page's background
 * (`background`, or each run's own `background`).
 */
function assertFirstFrames(ours, background) {
  for (const [i, r] of ours.entries()) {
    assert.ok(r.screen, `run ${i}: the window was not seen on the screen`);
    const first = r.screen.firstOwn;
    assert.ok(first, `run ${i}: the window showed nothing of its own`);
    const expected = r.background ?? background;
    assert.ok(!first.single || first.value === expected, `run ${i}: the window's first frame was a fill of #${first.value}, not the page's background #${expected}`);
  }
}

test('start-up time and memory beside a blank WebKitGTK window', { skip }, async () => {
  const ours = [];
  const blank = [];
  const gtk = [];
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
    await attempt(gtk, bareGtk, [], 'bare-gtk-baseline');
  }
  if (failed.length) console.log(`start-up: runs left out: ${failed.join('; ')}`);
  assert.ok(ours.length > 0 && blank.length > 0, failed.join('; '));
  const report = startupReport(ours, blank, 'signInWindowMs', { painting: painting === '1' ? 'cpu' : 'default' });
  report.onScreen = screenReport(ours, blank, gtk);
  console.log(`start-up: ${JSON.stringify(report)}`);
  writeFileSync(join(E2E_OUT, 'startup.json'), `${JSON.stringify(report, null, 2)}\n`);
  assert.ok(report.residentMb > 0 && report.blankResidentMb > 0);
  // A first start draws in the default theme.
  assertFirstFrames(ours, kThemeBackground.dark);
  // The main page, held back behind the sign-in page, loaded all the same.
  for (const [i, r] of ours.entries()) assert.ok(r.steps?.['load-finished'] !== undefined, `run ${i}: the main page never loaded`);
  // Nothing the user should worry about is printed at a start.
  assert.deepEqual(ours.flatMap((r) => r.warnings), [], 'GLib CRITICAL or WARNING lines at the start');
});

// The web process may draw the page's frame well after the page said it painted (a busy machine):
// meanwhile the window must not be on the screen with its own fill.
test('a window shows nothing of its own while the first frame of its page comes a second late', { skip }, async () => {
  const r = await measure(PENNOX_BINARY, [], 'Ostrane - Connexion', null, { stallMs: 1000 });
  console.log(`stalled start: ${JSON.stringify(r.screen)}`);
  assert.ok(r.stalled > 0, 'the web process was not stopped');
  assert.ok(r.screen?.firstOwn, 'the window was not seen on the screen');
  assert.equal(r.screen.emptyMs, 0, `on the screen without content for ${r.screen.emptyMs} ms, showing ${r.screen.fills.map((f) => `#${f}`).join(', ')}`);
});

after(() => rmSync(scratch, { recursive: true, force: true }));

const kTicksPerSecond = Number(runBounded('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;

// When a process started, in the clock of Date.now() (to the kernel's tick).
function startedAtMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - (uptime - ticks / kTicksPerSecond) * 1000;
}


// The main window's size as the program opens it (its window settings).
const kMainWindowSize = ['1200', '800'];

// The start's steps as wall-clock times: the shell's (told to the page under automation), the
// page's navigation and its entry script's download, then the page's own marks (the first of each).
const kStepsScript = `
  const at = (t) => performance.timeOrigin + t;
  const steps = { ...(window.__PENNOX_START_MARKS__ ?? {}), 'navigation-start': performance.timeOrigin };
  const nav = performance.getEntriesByType('navigation')[0];
  if (nav) Object.assign(steps, { 'page-received': at(nav.responseEnd), 'page-parsed': at(nav.domInteractive) });
  const entry = performance.getEntriesByType('resource').find((r) => /\\/assets\\/index-[^/]*\\.js$/.test(r.name));
  if (entry) steps['entry-received'] = at(entry.responseEnd);
  for (const m of performance.getEntriesByType('mark')) if (!(m.name in steps)) steps[m.name] = at(m.startTime);
  return steps;`;

const author = { email: 'retour@example.org', username: 'Retour', password: 'Encore-une-fois-42' };

test('start-up to the painted library with a stored session, beside a blank WebKitGTK window', { skip: skip || withoutService }, async () => {
  const service = new Service();
  await service.start();
  let app = null;
  try {
    // Signed in once and past what a first sign-in shows (the terms, the PIN set-up, the release
    // notes, the library's tour), as an author who comes back has been.
    service.createAccount(author);
    app = await App.start();
    await app.signIn(author.email, author.password);
    await app.mainSignedIn(author.username);
    await app.click('#terms-accept');
    await app.waitGone('#terms-dialog');
    // The PIN is offered by a start that finds the terms accepted.
    await app.restart();
    await app.mainWindow();
    await app.fill('#pin-setup', '1234');
    await app.fill('#pin-confirm', '1234');
    await app.click('#pin-setup-submit');
    await app.waitGone('#pin-setup-dialog');
    // The tour comes once the release notes are closed, and is done once the service has recorded
    // it: until then a later start offers it again.
    await app.waitIn(
      `document.querySelector('#changelog-dialog')?.click();
       document.querySelector('[data-testid="tour-mask"]')?.click();
       return document.getElementById('home-screen') && !document.querySelector('#changelog-dialog, [data-testid="tour-mask"]') &&
         localStorage.getItem('guide-tour-home-basic') === 'true' ? true : null;`,
      'the library with nothing over it, its tour recorded',
    );
    await app.end();
    app = null;
    // One start with the stored session, watched on the screen from the program's start to its
    // painted library; `pictured` also takes the library's shots in both themes.
    const sessionStart = async (pictured = false) => {
      const screen = await watchScreen(grabber, appEnv);
      try {
        app = await App.start();
        const pid = programIn(appEnv.HOME);
        assert.ok(pid, 'the program the driver started');
        const startedAt = startedAtMs(pid);
        await app.mainWindow();
        const paintedAt = await app.waitIn(
          `const e = performance.getEntriesByName('library-painted')[0];
           return e && document.getElementById('home-screen') ? performance.timeOrigin + e.startTime : null;`,
          'the painted library',
          30000,
        );
        const seen = await stableOnScreen(screen, { minArea: 1000 * 700 });
        const theme = await app.inPage(`return document.documentElement.dataset.theme;`);
        await sleep(1500); // as the blank window: let the web processes settle
        const kb = memoryKb(pid);
        painting ??= paintingOf(pid); // the blank window paints the same way
        const steps = Object.fromEntries(Object.entries(await app.inPage(kStepsScript)).map(([name, at]) => [name, Math.round(at - startedAt)]));
        // Pictured after the sample: the two themes' frames are work the blank window does not do.
        if (pictured) await app.shotThemes('startup-library');
        return { ms: paintedAt - startedAt, mb: kb.rss / 1024, pssMb: kb.pss / 1024, privateMb: kb.private / 1024, mappings: mappingsKb(pid), steps, theme, background: kThemeBackground[theme === 'light' ? 'light' : 'dark'], ...screenFigures(seen, startedAt) };
      } finally {
        await app?.end();
        await screen.stop();
        app = null;
      }
    };
    const ours = [];
    const blank = [];
    const gtk = [];
    const failed = [];
    for (let i = 0; i < kRuns; i++) {
      try {
        ours.push(await sessionStart(i === 0));
      } catch (e) {
        failed.push(e.message);
      }
      // The baselines at the size of the main window: the library's frames are that big.
      for (const [list, program, title] of [[blank, baseline, 'blank-baseline'], [gtk, bareGtk, 'bare-gtk-baseline']]) {
        try {
          list.push(await measure(program, kMainWindowSize, title));
        } catch (e) {
          failed.push(e.message);
        }
      }
    }
    if (failed.length) console.log(`start-up with a session: runs left out: ${failed.join('; ')}`);
    assert.ok(ours.length > 0 && blank.length > 0, failed.join('; '));
    const report = startupReport(ours, blank, 'paintedLibraryMs');
    report.onScreen = screenReport(ours, blank, gtk);
    console.log(`start-up with a session: ${JSON.stringify(report)}`);
    writeFileSync(join(E2E_OUT, 'startup-session.json'), `${JSON.stringify(report, null, 2)}\n`);
    assertFirstFrames(ours);

    // The author's light theme: the windows take its background before their pages say it, so
    // that no window shows the dark theme's. Started with the session (the library), and without a
    // token in the same account folder (a fresh credential store: the sign-in window).
    app = await App.start();
    await app.mainWindow();
    await app.inPage(`document.cookie = 'theme=light; path=/'; localStorage.setItem('cookie:theme', 'light'); return true;`);
    await app.end();
    app = null;
    const light = [await sessionStart(), await sessionStart()];
    const { HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME } = appEnv;
    const signIn = await measure(PENNOX_BINARY, [], 'Ostrane - Connexion', { HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME });
    const lightStarts = [...light, { ...signIn, theme: 'light', background: kThemeBackground.light }];
    console.log(`start-up in the light theme: ${JSON.stringify(lightStarts.map((r) => ({ theme: r.theme, ...r.screen })))}`);
    for (const r of light) assert.equal(r.theme, 'light', 'the light theme was stored');
    assertFirstFrames(lightStarts);
  } finally {
    await app?.end();
    await service.remove();
  }
});
