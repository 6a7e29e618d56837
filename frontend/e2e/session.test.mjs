// Sign-in in the real windows against the real back end and the real writing service on loopback.
// The program's API base is built in; the service is started on its port, and when that port is
// taken or the service is not built, these tests are skipped.
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { after, before, test } from 'node:test';
import { join } from 'node:path';
import { App, overlap, Service, serviceSkipReason } from './support.mjs';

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
const leaver = { email: 'lea@example.org', username: 'Léa', password: 'Sortie-propre 4' };

/** The status the service answers to its author's record asked with `token`. */
async function recordStatus(token) {
  const answer = await fetch(`http://127.0.0.1:${service.port}/user/infos`, { headers: { Authorization: `Bearer ${token}` } });
  return answer.status;
}

before(async () => {
  if (skip) return;
  await service.start();
  service.createAccount(twoFactor);
  service.createAccount(leaver);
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
  // This build has no social client ids: no provider is offered, and no line announces them.
  const social = await app.inPage(
    `return { buttons: document.querySelectorAll('[data-provider]').length,
              line: document.body.innerText.includes('ou continuer avec') };`,
  );
  assert.deepEqual(social, { buttons: 0, line: false });
  await app.shotThemes('sign-in');

});

test('a wrong password shows the service message', { skip }, async () => {
  await app.signIn(twoFactor.email, 'not the password');
  await app.windowWith('/login', 'the sign-in window');
  assert.match(await app.alertText(), /incorrect|invalide|Identifiants/i);
  // In the 500-pixel window the alert hides neither the logo nor any part of the form.
  const [alert, logo, form] = await app.layout(['[data-alert="error"]', '#login-layout [role="img"]', '#login-form']);
  for (const drawn of [logo, form]) {
    assert.equal(overlap(alert.rect, drawn.rect), false, `the alert covers ${drawn.selector}`);
    assert.equal(drawn.reachable, true, `${drawn.selector} is reachable`);
  }
  assert.equal(alert.inWindow, true);
  await app.shotThemes('sign-in-wrong-password');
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

test('signing out ends the session on the service: the old token is refused', { skip }, async () => {
  await app.signIn(leaver.email, leaver.password);
  await app.mainSignedIn('Léa');
  await app.pastFirstDialogs();
  const { ok: token } = await app.invoke('get_token');
  assert.equal(await recordStatus(token), 200);
  await app.click('#logout');
  await app.windowWith('/login', 'the sign-in window');
  await app.waitFor('#login-form', 'the sign-in form');
  assert.deepEqual(await app.invoke('get_token'), { ok: null });
  assert.equal(await recordStatus(token), 401);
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
  // Where a newcomer finds the code without a mail relay: the service says so as it starts, and
  // names the file of each message it writes there.
  assert.ok(service.log.includes(`no mail relay: messages are written to ${join(service.data, 'outbox')}\n`), service.log);
  await app.fill('#register-code', await service.codeFromLog(author.email));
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
  // Over the main window there is nothing to cancel to: sign-out is the way out.
  assert.deepEqual(await app.inPage(
    `return { cancel: !!document.getElementById('pin-verify-cancel'), logout: !!document.getElementById('pin-verify-logout') }`,
  ), { cancel: false, logout: true });
  const tries = await wrongPins(['1111', '2222', '3333']);
  // The back end's wrong-PIN answer in the interface's language, the dialog's own lock for the third.
  assert.deepEqual(tries, [
    { error: 'Incorrect PIN.', left: '2 attempts left.' },
    { error: 'Incorrect PIN.', left: '1 attempt left.' },
    { error: 'Too many attempts. Please sign in online.', left: null },
  ]);
  assert.equal(await app.inPage(`return document.getElementById('pin-verify').disabled`), true);
  await app.shotThemes('pin-locked');
});

/** Types each PIN into the dialog; answers what the dialog said after each. */
async function wrongPins(pins) {
  const said = [];
  for (const pin of pins) {
    // The answer shown before is marked, so that only a new one is read.
    await app.inPage(`document.getElementById('pin-verify-error')?.setAttribute('data-seen', ''); return true;`);
    await app.fill('#pin-verify', pin);
    await app.click('#pin-verify-submit');
    said.push(
      await app.waitIn(
        `const e = document.querySelector('#pin-verify-error:not([data-seen])');
         return e ? { error: e.innerText, left: document.getElementById('pin-verify-remaining')?.innerText ?? null } : null;`,
        'the PIN answer',
      ),
    );
  }
  return said;
}

/** The main page loaded again, the service still gone: start-up falls back to the PIN dialog. */
async function pinDialogAgain() {
  await app.mainWindow();
  await app.inPage(`location.reload(); return true;`);
  await app.waitIn(
    `const d = document.getElementById('pin-verify-dialog'); return d && d.dataset.failures === '0' && !document.getElementById('pin-verify').disabled ? true : null`,
    'the PIN dialog',
    30000,
  );
}

test('after a PIN start the switch goes online again once the service is back', { skip }, async () => {
  await pinDialogAgain();
  await app.fill('#pin-verify', '1234');
  await app.click('#pin-verify-submit');
  await app.waitGone('#pin-verify-dialog', 'the PIN dialog to close');
  const toggle = () => app.waitIn(`return document.getElementById('offline-toggle')?.innerText || null`, 'the switch');
  assert.equal(await toggle(), 'Offline');
  // The service is still gone: the switch says so and stays offline.
  await app.dismissAlerts();
  await app.click('#offline-toggle');
  assert.equal((await app.alertText()).trim(), 'The writing service does not answer: you stay offline.');
  assert.equal(await toggle(), 'Offline');
  await app.dismissAlerts();
  // The service is back while the browser never reported the network lost: the switch tries again.
  await service.start();
  await app.click('#offline-toggle');
  await app.waitIn(`return document.getElementById('offline-toggle')?.innerText === 'Online' || null`, 'online again');
  assert.equal(await app.inPage(`return document.getElementById('main-frame').dataset.connected`), 'true');
  await app.shotThemes('back-online');
  await service.stop();
});

test("the back end's lock-out is told with its wait, in English and in French", { skip }, async () => {
  // The right PIN cleared the back end's count: five wrong ones lock it, the dialog's own lock
  // (three) in between needs a fresh dialog.
  await pinDialogAgain();
  await wrongPins(['1111', '2222', '3333']);
  await pinDialogAgain();
  const said = await wrongPins(['4444', '5555', '6666']);
  assert.equal(said[0].error, 'Incorrect PIN.');
  assert.equal(said[1].error, 'Incorrect PIN.');
  assert.match(said[2].error, /^Too many attempts\. Try again in [45] min \d\d s\.$/);
  await app.shotThemes('pin-back-end-lock-en');
  await app.inPage(`document.cookie = 'lang=fr; path=/'; localStorage.setItem('cookie:lang', 'fr'); return true;`);
  await pinDialogAgain();
  const [french] = await wrongPins(['7777']);
  assert.match(french.error, /^Trop de tentatives\. Réessayez dans [45] min \d\d s\.$/);
  assert.equal(await app.inPage(`return document.getElementById('pin-verify-dialog').dataset.failures`), '0');
  await app.shotThemes('pin-back-end-lock-fr');
});

test('the offline sign-in page: every control reachable, its title once; back online keeps the window', { skip }, async () => {
  await app.mainWindow();
  await app.click('#pin-verify-logout');
  await app.windowWith('/login', 'the sign-in window');
  // Behind the sign-in window the main one is hidden, and its page knows it.
  await app.mainWindow();
  await app.waitIn(`return document.visibilityState === 'hidden' || null`, 'the main window hidden');
  await app.windowWith('/login', 'the sign-in window');
  await app.waitFor('#login-page', 'the sign-in page');
  await app.session.navigate(new URL('/login/offline', await app.session.url()).href);
  await app.waitFor('#offline-login-page #pin-verify', 'the offline sign-in page');
  await app.fill('#pin-verify', '12');
  const controls = ['#offline-mode-badge', '#pin-verify', '#pin-verify-submit', '#pin-verify-cancel', '#pin-verify-logout', '#offline-back-online'];
  for (const c of await app.layout(controls)) {
    assert.equal(c.found && c.inWindow && c.reachable, true, `${c.selector} can be reached: ${JSON.stringify(c)}`);
  }
  assert.equal(await app.inPage(`return document.body.innerText.match(/Mode hors[- ]ligne/gi).length`), 1);
  await app.shotThemes('offline-sign-in');
  // "Retour en ligne" signs out from this very window: it stays on screen, at the password page.
  await app.click('#offline-back-online');
  await app.waitIn(`return location.pathname.startsWith('/login/login') && document.getElementById('login-form') ? true : null`, 'the password page');
  assert.equal(await app.inPage(`return document.visibilityState`), 'visible');
  assert.deepEqual(await app.invoke('get_token'), { ok: null });
  await app.shotThemes('signed-out-in-sign-in-window');
});
