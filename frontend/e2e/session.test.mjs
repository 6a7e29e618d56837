// Sign-in in the real windows against the real back end and the real writing service on loopback.
// The program's API base is http://localhost:3001/ (its build default), so the service is started
// on 127.0.0.1:3001; when that port is taken or the service is not built, these tests are skipped.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Session } from './webdriver.mjs';

const { WEBDRIVER_URL, PENNOX_BINARY, PENNOX_SERVICE, E2E_OUT } = process.env;
const kPort = 3001;

function portTaken(port) {
  return new Promise((resolve) => {
    const socket = createConnection({ host: '127.0.0.1', port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

let skip = false;
try {
  accessSync(PENNOX_SERVICE, constants.X_OK);
} catch {
  skip = `the writing service ${PENNOX_SERVICE} is not built`;
}
if (!skip && (await portTaken(kPort))) skip = `port ${kPort} is taken`;
if (skip) console.log(`e2e session: skipped: ${skip}`);

const data = mkdtempSync(join(tmpdir(), 'pennox-service-'));
let service = null;

// The port may be held for a moment by another test run on this machine: a few bounded retries.
async function startService() {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startServiceOnce();
    } catch (e) {
      if (attempt >= 60) throw e;
      await new Promise((r) => setTimeout(r, 1000));
    }
  }
}

function startServiceOnce() {
  return new Promise((resolve, reject) => {
    service = spawn(PENNOX_SERVICE, ['--listen', `127.0.0.1:${kPort}`, '--data', data], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    const timer = setTimeout(() => reject(new Error('the service did not start')), 15000);
    service.stdout.on('data', (c) => {
      out += c;
      if (out.includes('listening on')) {
        clearTimeout(timer);
        resolve();
      }
    });
    service.on('exit', (code) => reject(new Error(`the service ended (${code})`)));
  });
}

function stopService() {
  if (!service || service.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    service.on('exit', () => resolve());
    service.kill('SIGTERM');
  });
}

function operator(args, input) {
  const run = spawnSync(PENNOX_SERVICE, ['account', '--data', data, ...args], { input, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

// RFC 6238 with SHA-1, 30 s steps, 6 digits, from a base32 secret.
function totp(base32) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const c of base32.replace(/=+$/, '').toUpperCase()) bits += alphabet.indexOf(c).toString(2).padStart(5, '0');
  const key = Buffer.from(bits.match(/.{8}/g).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(Date.now() / 1000 / 30)));
  const mac = createHmac('sha1', key).update(counter).digest();
  const offset = mac[mac.length - 1] & 0xf;
  return String((mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).padStart(6, '0');
}

function lastMailCode() {
  const dir = join(data, 'outbox');
  const files = readdirSync(dir).sort();
  const mail = readFileSync(join(dir, files[files.length - 1]), 'utf8');
  return /\b(\d{6})\b/.exec(mail.slice(mail.indexOf('\r\n\r\n')))?.[1];
}

let session;
const startApp = () =>
  Session.start(WEBDRIVER_URL, { 'webkitgtk:browserOptions': { binary: PENNOX_BINARY, args: ['--automation'] } });

async function restartApp() {
  await session?.end().catch(() => {});
  session = await startApp();
}

/** Switches to the window whose address holds `part`; answers its handle. */
async function windowWith(part, what) {
  return session.waitFor(async () => {
    for (const handle of await session.windowHandles()) {
      await session.switchToWindow(handle);
      const url = await session.url().catch(() => '');
      if (url.includes(part)) return handle;
    }
    return null;
  }, what);
}

const inPage = (body) => session.execute(body);
const waitIn = (body, what, ms) => session.waitFor(() => inPage(body), what, ms);

// React listens to the native input event; set the value through the prototype's setter.
const fill = (selector, value) =>
  inPage(`
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el) throw new Error('no ${selector}');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(value)});
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return true;`);
const click = (selector) =>
  waitIn(
    `const el = document.querySelector(${JSON.stringify(selector)});
     if (!el || el.disabled) return null; el.click(); return true;`,
    `${selector} to be clickable`,
  );
const alertText = () =>
  waitIn(`const a = document.querySelector('[data-alert="error"]'); return a ? a.innerText : null;`, 'an error alert');

async function shot(name) {
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`);
  writeFileSync(join(E2E_OUT, `${name}.png`), await session.screenshot());
}

async function signIn(email, password) {
  await windowWith('/login', 'the sign-in window');
  await waitIn(`return document.getElementById('login-form') ? true : null`, 'the sign-in form');
  await fill('#login-email', email);
  await fill('#login-password', password);
  await click('#login-submit');
}

/** The main window signed in as the author named: answers its welcome text. */
async function mainSignedIn(name, ms = 30000) {
  await windowWith('/', 'the main window'); // the main window's address ends in the root path
  return session.waitFor(async () => {
    for (const handle of await session.windowHandles()) {
      await session.switchToWindow(handle);
      const text = await inPage(`
        const f = document.getElementById('main-frame');
        return f && f.dataset.connected === 'true' ? document.getElementById('welcome').innerText : null;`).catch(() => null);
      if (text?.includes(name)) return text;
    }
    return null;
  }, 'the main window signed in', ms);
}

const twoFactor = { email: 'tess@example.org', username: 'Tess', password: 'correct horse 7' };
const author = { email: 'rene@example.org', username: 'René', password: 'Plume-et-encre 9' };

before(async () => {
  if (skip) return;
  await startService();
  operator(['create', '--email', twoFactor.email, '--username', twoFactor.username, '--password-stdin'], `${twoFactor.password}\n`);
  session = await startApp();
});

after(async () => {
  await session?.end().catch(() => {});
  await stopService();
  rmSync(data, { recursive: true, force: true });
});

test('first start opens the sign-in window', { skip }, async () => {
  await windowWith('/login', 'the sign-in window');
  const look = await waitIn(
    `const p = document.getElementById('login-page');
     return p ? { title: document.querySelector('h1').innerText, w: innerWidth, h: innerHeight } : null;`,
    'the sign-in page',
  );
  assert.equal(look.title, 'Connexion');
  assert.deepEqual({ w: look.w, h: look.h }, { w: 500, h: 900 });
  await shot('sign-in');

});

test('a wrong password shows the service message', { skip }, async () => {
  await signIn(twoFactor.email, 'not the password');
  assert.match(await alertText(), /incorrect|invalide|Identifiants/i);
  await shot('sign-in-wrong-password');
});

test('two-factor sign-in with a code from the secret', { skip }, async () => {
  const enrolled = operator(['enrol-2fa', '--email', twoFactor.email]);
  const secret = /\b([A-Z2-7]{16,})\b/.exec(enrolled)[1];
  await inPage(`document.querySelectorAll('[data-alert] button').forEach((b) => b.click()); return true;`);
  await signIn(twoFactor.email, twoFactor.password);
  await waitIn(`return document.getElementById('two-factor-form') ? true : null`, 'the two-factor form');
  await shot('two-factor');
  await fill('#two-factor-code', totp(secret));
  await click('#two-factor-submit');
  assert.match(await mainSignedIn('Tess'), /Bienvenue Tess/);
  await click('#terms-accept');
  await waitIn(`return document.getElementById('terms-dialog') ? null : true`, 'the terms accepted');
  await shot('main-two-factor');
  await click('#logout');
});

test('register in two steps, sign in, accept the terms, switch to English', { skip }, async () => {
  await windowWith('/login', 'the sign-in window');
  await click('#to-register');
  await waitIn(`return document.getElementById('register-step-one') ? true : null`, 'registration');
  await fill('#register-username', author.username);
  await fill('#register-email', author.email);
  await fill('#register-password', author.password);
  await fill('#register-repeat', author.password);
  await click('#register-next');
  await waitIn(`return document.getElementById('register-step-two') ? true : null`, 'the code step');
  await fill('#register-code', lastMailCode());
  await click('#register-verify');
  await waitIn(`return document.getElementById('register-confirmed') ? true : null`, 'the confirmation');
  await shot('registered');
  await click('#register-start');
  await signIn(author.email, author.password);

  assert.match(await mainSignedIn('René'), /Bienvenue René/);
  await click('#terms-accept');
  await waitIn(`return document.getElementById('terms-dialog') ? null : true`, 'the terms accepted');
  await click('#lang-switch');
  assert.equal(await waitIn(`return /Welcome/.test(document.getElementById('welcome').innerText) || null`, 'English'), true);
  await shot('main-english');
});

test('a restart signs in again from the stored token, in English, and offers the PIN', { skip }, async () => {
  await restartApp();
  assert.equal(await mainSignedIn('René'), 'Welcome René');
  // Terms accepted and no PIN yet: the set-up dialog of a first sign-in.
  await waitIn(`return document.getElementById('pin-setup-dialog') ? true : null`, 'the PIN set-up');
  await fill('#pin-setup', '1234');
  await fill('#pin-confirm', '1234');
  await shot('pin-setup');
  await click('#pin-setup-submit');
  await waitIn(`return document.getElementById('pin-setup-dialog') ? null : true`, 'the PIN set-up to close');
  await shot('main-signed-in');
});

test('offline with the PIN once the service is gone; three wrong PINs lock out', { skip }, async () => {
  await stopService();
  await restartApp();
  await windowWith('/', 'the main window');
  await waitIn(`return document.getElementById('pin-verify-dialog') ? true : null`, 'the PIN dialog', 30000);
  await shot('pin-verify');
  const tries = [];
  for (const [i, pin] of ['1111', '2222', '3333'].entries()) {
    await fill('#pin-verify', pin);
    await click('#pin-verify-submit');
    tries.push(
      await waitIn(
        `const d = document.getElementById('pin-verify-dialog');
         return d.dataset.failures === '${i + 1}' ? document.getElementById('pin-verify-error').innerText : null;`,
        'the PIN answer',
      ),
    );
  }
  // The back end's text for the first two, the lock-out for the third.
  assert.deepEqual(tries.slice(0, 2), ['Invalid PIN', 'Invalid PIN']);
  assert.equal(tries[2], 'Too many attempts. Please sign in online.');
  assert.equal(await inPage(`return document.getElementById('pin-verify').disabled`), true);
  await shot('pin-locked');
});
