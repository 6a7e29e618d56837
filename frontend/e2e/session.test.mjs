// Sign-in in the real windows against the real back end and the real writing service on loopback.
// The program's API base is built in; the service is started on its port, and when that port is
// taken or the service is not built, these tests are skipped.
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { after, before, test } from 'node:test';
import { App, Service, serviceSkipReason } from './support.mjs';

const skip = await serviceSkipReason();
if (skip) console.log(`e2e session: skipped: ${skip}`);

const service = new Service();
let app;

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

const twoFactor = { email: 'tess@example.org', username: 'Tess', password: 'correct horse 7' };
const author = { email: 'rene@example.org', username: 'René', password: 'Plume-et-encre 9' };

before(async () => {
  if (skip) return;
  await service.start();
  service.createAccount(twoFactor);
  app = await App.start();
});

after(async () => {
  await app?.end();
  await service.remove();
});

test('first start opens the sign-in window', { skip }, async () => {
  await app.windowWith('/login', 'the sign-in window');
  const look = await app.waitIn(
    `const p = document.getElementById('login-page');
     return p ? { title: document.querySelector('h1').innerText, w: innerWidth, h: innerHeight } : null;`,
    'the sign-in page',
  );
  assert.equal(look.title, 'Connexion');
  assert.deepEqual({ w: look.w, h: look.h }, { w: 500, h: 900 });
  await app.shot('sign-in');

});

test('a wrong password shows the service message', { skip }, async () => {
  await app.signIn(twoFactor.email, 'not the password');
  await app.windowWith('/login', 'the sign-in window');
  assert.match(await app.alertText(), /incorrect|invalide|Identifiants/i);
  await app.shot('sign-in-wrong-password');
});

test('two-factor sign-in with a code from the secret', { skip }, async () => {
  const enrolled = service.operator(['enrol-2fa', '--email', twoFactor.email]);
  const secret = /\b([A-Z2-7]{16,})\b/.exec(enrolled)[1];
  await app.inPage(`document.querySelectorAll('[data-alert] button').forEach((b) => b.click()); return true;`);
  await app.signIn(twoFactor.email, twoFactor.password);
  await app.windowWith('/login', 'the sign-in window');
  await app.waitIn(`return document.getElementById('two-factor-form') ? true : null`, 'the two-factor form');
  await app.shot('two-factor');
  await app.fill('#two-factor-code', totp(secret));
  await app.click('#two-factor-submit');
  assert.match(await app.mainSignedIn('Tess'), /Bienvenue Tess/);
  await app.click('#terms-accept');
  await app.waitIn(`return document.getElementById('terms-dialog') ? null : true`, 'the terms accepted');
  await app.shot('main-two-factor');
  await app.click('#logout');
});

test('register in two steps, sign in, accept the terms, switch to English', { skip }, async () => {
  await app.windowWith('/login', 'the sign-in window');
  await app.click('#to-register');
  await app.waitIn(`return document.getElementById('register-step-one') ? true : null`, 'registration');
  await app.fill('#register-username', author.username);
  await app.fill('#register-email', author.email);
  await app.fill('#register-password', author.password);
  await app.fill('#register-repeat', author.password);
  await app.click('#register-next');
  await app.waitIn(`return document.getElementById('register-step-two') ? true : null`, 'the code step');
  await app.fill('#register-code', service.lastMailCode());
  await app.click('#register-verify');
  await app.waitIn(`return document.getElementById('register-confirmed') ? true : null`, 'the confirmation');
  await app.shot('registered');
  await app.click('#register-start');
  await app.signIn(author.email, author.password);

  assert.match(await app.mainSignedIn('René'), /Bienvenue René/);
  await app.click('#terms-accept');
  await app.waitIn(`return document.getElementById('terms-dialog') ? null : true`, 'the terms accepted');
  await app.click('#lang-switch');
  assert.equal(await app.waitIn(`return /Welcome/.test(document.getElementById('welcome').innerText) || null`, 'English'), true);
  await app.shot('main-english');
});

test('a restart signs in again from the stored token, in English, and offers the PIN', { skip }, async () => {
  await app.restart();
  assert.equal(await app.mainSignedIn('René'), 'Welcome René');
  // Terms accepted and no PIN yet: the set-up dialog of a first sign-in.
  await app.waitIn(`return document.getElementById('pin-setup-dialog') ? true : null`, 'the PIN set-up');
  await app.fill('#pin-setup', '1234');
  await app.fill('#pin-confirm', '1234');
  await app.shot('pin-setup');
  await app.click('#pin-setup-submit');
  await app.waitIn(`return document.getElementById('pin-setup-dialog') ? null : true`, 'the PIN set-up to close');
  await app.shot('main-signed-in');
});

test('offline with the PIN once the service is gone; three wrong PINs lock out', { skip }, async () => {
  await service.stop();
  await app.restart();
  await app.mainWindow();
  await app.waitIn(`return document.getElementById('pin-verify-dialog') ? true : null`, 'the PIN dialog', 30000);
  await app.shot('pin-verify');
  const tries = [];
  for (const [i, pin] of ['1111', '2222', '3333'].entries()) {
    await app.fill('#pin-verify', pin);
    await app.click('#pin-verify-submit');
    tries.push(
      await app.waitIn(
        `const d = document.getElementById('pin-verify-dialog');
         return d.dataset.failures === '${i + 1}' ? document.getElementById('pin-verify-error').innerText : null;`,
        'the PIN answer',
      ),
    );
  }
  // The back end's text for the first two, the lock-out for the third.
  assert.deepEqual(tries.slice(0, 2), ['Invalid PIN', 'Invalid PIN']);
  assert.equal(tries[2], 'Too many attempts. Please sign in online.');
  assert.equal(await app.inPage(`return document.getElementById('pin-verify').disabled`), true);
  await app.shot('pin-locked');
});
