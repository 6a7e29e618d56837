// Runs the tests of the real application window: a private X server (Xvfb), WebKitGTK's WebDriver,
// and the application binary, which the driver starts with --automation. Skips, successfully,
// when the binary has not been built. Usage: node e2e/run.mjs [binary [service]]
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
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
function startXvfb() {
  return new Promise((resolveDisplay, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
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
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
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

const display = await startXvfb();
const out = join(here, 'out');
mkdirSync(out, { recursive: true });
// E2E_ONLY=frame,editor runs frame.test.mjs and editor.test.mjs alone.
const only = process.env.E2E_ONLY ? new Set(process.env.E2E_ONLY.split(',').map((n) => `${n.trim()}.test.mjs`)) : null;
const tests = readdirSync(here)
  .filter((f) => f.endsWith('.test.mjs') && (!only || only.has(f)))
  .sort();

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
const failed = [];
const flaky = [];
for (const file of tests) {
  if (await runFile(file)) continue;
  console.log(`e2e: ${file} failed; running it once more`);
  if (await runFile(file)) flaky.push(file);
  else failed.push(file);
}
if (flaky.length) console.log(`e2e: FLAKY (failed once, then passed): ${flaky.join(', ')}`);
console.log(failed.length ? `e2e: failed: ${failed.join(', ')}` : `e2e: ${tests.length} files passed`);
process.exit(failed.length ? 1 : 0);
