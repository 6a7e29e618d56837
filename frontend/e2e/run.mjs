// Runs the tests of the real application window: a private X server (Xvfb), WebKitGTK's WebDriver,
// and the application binary, which the driver starts with --automation. Skips, successfully,
// when the binary has not been built. Usage: node e2e/run.mjs [binary [service]]
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitForDriver } from './webdriver.mjs';
import { runBounded } from './bounded.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..', '..');
const binary = resolve(process.argv[2] ?? process.env.PENNOX_BINARY ?? join(repo, 'build', 'ostrane-pennox'));
// The writing service the sign-in tests run against (theirs are skipped when it is missing).
const service = resolve(process.argv[3] ?? process.env.PENNOX_SERVICE ?? join(dirname(binary), 'ostrane-service'));

try {
  accessSync(binary, constants.X_OK);
} catch {
  console.log(`e2e: skipped: ${binary} does not exist (build the application with scripts/build first)`);
  process.exit(0);
}
// The application reads the credential store on the main loop: without a session bus with a
// secret service it waits there, and every driver call waits with it.
if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
  console.error('e2e: no session bus: run inside scripts/with-test-keyring (npm run e2e, scripts/e2e)');
  process.exit(1);
}
for (const tool of ['Xvfb', 'WebKitWebDriver']) {
  if (runBounded('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    console.error(`e2e: ${tool} is missing (Debian packages xvfb and webkit2gtk-driver)`);
    process.exit(1);
  }
}

// How long one run of one test file may take (E2E_FILE_MINUTES).
const kFileMinutes = Number(process.env.E2E_FILE_MINUTES ?? 20);
// The files that take longest, longest first: run side by side, they start first.
const kLongFiles = ['serial', 'memory', 'random-window', 'saving', 'longbook', 'screens', 'panels', 'assistant', 'editor', 'library'].map((n) => `${n}.test.mjs`);
const children = [];
const scratches = [];
// Each child leads a process group of its own, so that ending the group also ends what it started
// (the driver starts the application).
function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}
// Waits (bounded) for a child to end; past the bound its group is killed outright.
function exited(child, timeoutMs) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolveExit) => {
    const timer = setTimeout(() => {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
      resolveExit();
    }, timeoutMs);
    child.once('exit', () => {
      clearTimeout(timer);
      resolveExit();
    });
  });
}
function cleanUp() {
  for (const child of children.reverse()) stopChild(child);
  for (const dir of scratches) rmSync(dir, { recursive: true, force: true });
}
process.on('exit', cleanUp);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(130));

// Xvfb picks a free display and writes its number to the descriptor given with -displayfd.
// Servers started side by side can pick the same free display, and the one that loses ends at
// once: it is started again, up to a few times.
async function startXvfb() {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startXvfbOnce();
    } catch (e) {
      if (attempt >= 5 || !String(e.message).startsWith('Xvfb ended')) throw e;
      await new Promise((r) => setTimeout(r, 200 * attempt));
    }
  }
}

// -noreset: by default the server resets itself when its last client leaves (a file's window ended,
// a test restarting the program), and a program that connects during that reset is accepted but
// never answered: it waits in XOpenDisplay for ever, and so does the driver's new session.
function startXvfbOnce() {
  return new Promise((resolveDisplay, reject) => {
    const xvfb = spawn('Xvfb', ['-noreset', '-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
      detached: true,
    });
    children.push(xvfb);
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb gave no display within 30 s')), 30000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolveDisplay(`:${text.trim()}`);
      }
    });
    xvfb.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code})`));
    });
  });
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

const out = join(here, 'out');
mkdirSync(out, { recursive: true });
// E2E_ONLY=frame,editor runs frame.test.mjs and editor.test.mjs alone.
const only = process.env.E2E_ONLY ? new Set(process.env.E2E_ONLY.split(',').map((n) => `${n.trim()}.test.mjs`)) : null;
const tests = readdirSync(here)
  .filter((f) => f.endsWith('.test.mjs') && (!only || only.has(f)))
  .sort();

// E2E_JOBS files run at once (default: one per two cores, at least two, at most four; a file
// spends much of its time waiting on its window, so two share even two cores), each in a network
// namespace of its own: every file's window is built for the service on 127.0.0.1:3001, and
// there each has that port to itself. Without namespaces (no unshare here) they run one by one.
const defaultJobs = Math.min(4, Math.max(2, Math.floor(availableParallelism() / 2)));
const jobs = Math.max(1, Math.min(tests.length, Number(process.env.E2E_JOBS ?? defaultJobs)));
const isolatedRun = ['-n', 'sh', '-c', 'ip link set lo up && ip route add default dev lo && exec "$@"', 'e2e'];
if (!process.env.E2E_ISOLATED && jobs > 1 && runBounded('unshare', [...isolatedRun, 'true']).status === 0) {
  process.exit(await runIsolated(tests, jobs));
}

// Runs each file by this script again, alone, inside a namespace of its own, `jobs` at a time,
// the longest first; each file's output is printed whole when it ends. Answers the exit status.
async function runIsolated(files, jobs) {
  const rank = (file) => kLongFiles.indexOf(file) + 1 || kLongFiles.length + 1;
  const queue = [...files].sort((a, b) => rank(a) - rank(b));
  const failed = [];
  const flaky = [];
  // One run of the file in a namespace of its own; a second run gets a fresh one, so that nothing
  // the first left behind (a service still on the port) decides it.
  async function runOnce(file) {
    const self = fileURLToPath(import.meta.url);
    const child = spawn('unshare', [...isolatedRun, process.execPath, self, binary, service], {
      env: { ...process.env, E2E_ISOLATED: '1', E2E_ONCE: '1', E2E_ONLY: file.replace(/\.test\.mjs$/, '') },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    children.push(child);
    const output = [];
    child.stdout.on('data', (c) => output.push(c));
    child.stderr.on('data', (c) => output.push(c));
    // Its own bound is one run of the file; this one only keeps a stuck child from holding CI.
    const closed = new Promise((resolveClose) => child.once('close', resolveClose));
    await exited(child, (kFileMinutes + 5) * 60000);
    await closed;
    process.stdout.write(`--- ${file} ---\n${Buffer.concat(output).toString()}`);
    stopChild(child);
    return child.exitCode === 0;
  }
  async function worker() {
    for (let file = queue.shift(); file; file = queue.shift()) {
      if (await runOnce(file)) continue;
      console.log(`e2e: ${file} failed; running it once more`);
      if (await runOnce(file)) flaky.push(file);
      else failed.push(file);
    }
  }
  await Promise.all(Array.from({ length: jobs }, worker));
  if (flaky.length) console.log(`e2e: FLAKY (failed once, then passed): ${flaky.join(', ')}`);
  console.log(failed.length ? `e2e: failed: ${failed.join(', ')}` : `e2e: ${files.length} files passed`);
  return failed.length ? 1 : 0;
}

// What a file's window starts with beyond the common environment.
const kFileEnv = {
  // The desktop's large text: WebKit draws the page 1.5 times larger, so fewer CSS pixels across.
  'largetext.test.mjs': { GDK_DPI_SCALE: '1.5' },
};

// Every file gets a driver, a home and a credential store of its own: what one file leaves behind
// (a stored session, the author's store, a download folder) must not decide what the next one sees.
async function runFile(file) {
  const scratch = mkdtempSync(join(tmpdir(), 'pennox-e2e-'));
  scratches.push(scratch);
  const port = await freePort();
  // A runtime folder of its own too: the single-instance lock lives there, and a start that met
  // another window's lock would hand itself over to that window and end.
  const runtime = join(scratch, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  // The application (started by the driver) inherits this environment: its data folder, its web
  // view's profile and its caches stay inside the scratch folder.
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: scratch,
    XDG_DATA_HOME: join(scratch, 'data'),
    XDG_CONFIG_HOME: join(scratch, 'config'),
    XDG_CACHE_HOME: join(scratch, 'cache'),
    XDG_RUNTIME_DIR: runtime,
    GDK_BACKEND: 'x11',
    ...kFileEnv[file],
  };
  const driverLog = [];
  // A credential store of its own too: a token or PIN stored by one file is not another's.
  const driver = spawn(join(repo, 'scripts', 'with-test-keyring'), ['WebKitWebDriver', `--port=${port}`], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  children.push(driver);
  driver.stdout.on('data', (c) => driverLog.push(c));
  driver.stderr.on('data', (c) => driverLog.push(c));
  const driverUrl = `http://127.0.0.1:${port}`;
  await waitForDriver(driverUrl);
  const run = runBounded(process.execPath, ['--test', '--test-concurrency=1', join(here, file)], {
    // A file that hangs counts as failed (and gets its second run) instead of holding CI.
    timeout: kFileMinutes * 60000,
    stdio: 'inherit',
    env: {
      ...process.env,
      WEBDRIVER_URL: driverUrl,
      PENNOX_BINARY: binary,
      PENNOX_SERVICE: service,
      E2E_OUT: out,
      // What the application was started with, for tests that start it a second time themselves.
      E2E_APP_ENV: JSON.stringify(env),
    },
  });
  if (run.error?.code === 'ETIMEDOUT') console.error(`e2e: ${file} did not end within ${kFileMinutes} min`);
  if (run.status !== 0) {
    console.error(`--- WebKitWebDriver output (${file}) ---`);
    console.error(Buffer.concat(driverLog).toString().slice(-8000));
  }
  stopChild(driver);
  await exited(driver, 10000);
  rmSync(scratch, { recursive: true, force: true });
  return run.status === 0;
}

// A file that fails is run once more, in a fresh home: a second failure fails the run, and a file
// that passes only the second time is named as flaky, so that it is mended rather than forgotten.
const display = await startXvfb();
const failed = [];
const flaky = [];
for (const file of tests) {
  const start = Date.now();
  if (await runFile(file)) {
    console.log(`e2e: ${file} passed in ${Math.round((Date.now() - start) / 1000)} s`);
    continue;
  }
  if (process.env.E2E_ONCE) {
    failed.push(file);
    continue;
  }
  console.log(`e2e: ${file} failed; running it once more`);
  if (await runFile(file)) flaky.push(file);
  else failed.push(file);
}
if (flaky.length) console.log(`e2e: FLAKY (failed once, then passed): ${flaky.join(', ')}`);
console.log(failed.length ? `e2e: failed: ${failed.join(', ')}` : `e2e: ${tests.length} files passed`);
process.exit(failed.length ? 1 : 0);
