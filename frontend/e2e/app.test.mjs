// The real application window, driven through WebKitGTK's WebDriver (started by run.mjs).
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Session } from './webdriver.mjs';

const { WEBDRIVER_URL, PENNOX_BINARY, E2E_OUT } = process.env;
let session;
let home; // the address the main window opened, under the shell's own scheme

before(async () => {
  session = await Session.start(WEBDRIVER_URL, {
    'webkitgtk:browserOptions': { binary: PENNOX_BINARY, args: ['--automation'] },
  });
  // The main window opens the front end by itself.
  home = await session.waitFor(async () => {
    const url = await session.url();
    return url && !url.startsWith('about:') ? url : null;
  }, 'the main window to load the front end');
});

after(async () => {
  // Ending the session closes the application; a window already gone is not a failure.
  await session?.end().catch(() => {});
});

// A custom scheme has no origin in URL terms ("null"): resolve paths against the first address.
const at = (path) => new URL(path, home).href;

test('the main window shows the loading screen in the dark theme', async () => {
  await session.navigate(at('/'));
  // Read in one script, so that nothing refers to a page a reload has replaced.
  const look = await session.waitFor(
    () =>
      session.execute(`
        const screen = document.getElementById('loading-screen');
        if (!screen || document.readyState !== 'complete') return null;
        const root = document.documentElement;
        return {
          title: document.title,
          text: screen.innerText,
          theme: root.getAttribute('data-theme'),
          background: getComputedStyle(document.body).backgroundColor,
          primary: getComputedStyle(root).getPropertyValue('--theme-primary').trim(),
          logo: screen.querySelector('svg') !== null,
        };`),
    'the loading screen',
  );
  assert.equal(look.title, 'Ostrane Pennox');
  assert.match(look.text, /Chargement en cours\.\.\./);
  assert.deepEqual(
    { theme: look.theme, background: look.background, primary: look.primary, logo: look.logo },
    { theme: 'dark', background: 'rgb(30, 30, 34)', primary: '#51ae84', logo: true },
  );
  // A first start hides the main window behind the sign-in window; show it for the picture, and let
  // the fonts arrive and a frame be drawn before it is taken.
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__PENNOX__.window.show('main').then(() => done(true));`);
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => setTimeout(() => done(true), 300));`);
  // The picture is best-effort: the window behind the sign-in window may never answer a snapshot.
  try {
    writeFileSync(join(E2E_OUT, 'loading-screen.png'), await session.screenshot());
  } catch (e) {
    console.log(`# picture loading-screen.png not taken: ${e.message}`);
  }
});

test('commands reach the back end and events reach a second window', async () => {
  await session.navigate(at('/automation-check'));
  const text = await session.waitFor(
    () =>
      session.execute(`
        const output = document.getElementById('automation-check');
        return output && output.dataset.state === 'done' ? output.textContent : null;`),
    'the self-check to finish',
  );
  const result = JSON.parse(text);
  assert.equal(result.failure, undefined, result.failure);
  assert.equal(result.window, 'main');
  assert.equal(result.platform, 'linux');
  assert.equal(result.unknownCommandError, 'Command nope not found');
  assert.equal(result.pong?.receivedBy, 'login');
  assert.match(result.pong?.nonce ?? '', /^ping-\d+$/);
});
