// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { resetPlatformCache } from '../api/client';
import type { BridgeHttpResponse } from '../api/bridge';
import { AlertProvider } from '../shared/alerts';
import i18n from '../i18n';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { OfflineModeProvider, useOfflineMode } from './OfflineMode';
import { kLoadingScreenAfterMs, startSessionCheck, useSessionBootstrap } from './useSessionBootstrap';
import { resetLoginWindowMark } from './windows';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
let fake: ReturnType<typeof installFakeBridge>;
let host: HTMLDivElement;
let seen: { boot: ReturnType<typeof useSessionBootstrap>; offline: boolean } | null = null;

// How often start-up said it found a stored token (the first screen starts loading then).
let tokensHeard = 0;
const heardToken = () => void (tokensHeard += 1);

function Probe() {
  const boot = useSessionBootstrap(heardToken);
  const { offlineMode } = useOfflineMode();
  seen = { boot, offline: offlineMode.isOffline };
  return null;
}

function answer(status: number, body: unknown): BridgeHttpResponse {
  let sent = false;
  return {
    status,
    statusText: status === 200 ? 'OK' : 'Unauthorized',
    url: '',
    headers: [['content-type', 'application/json']],
    read: async () => (sent ? null : ((sent = true), new TextEncoder().encode(JSON.stringify(body)))),
    cancel: async () => {},
  };
}

function backEnd(answers: Record<string, unknown>) {
  fake.invoke.mockImplementation(async (cmd) => {
    const a = answers[cmd];
    if (a instanceof Error) throw a.message;
    return a ?? null;
  });
}

// One turn of the event loop: every answer in flight is taken to its next wait and React draws
// what changed. The clock is fake, so no timer of the start elapses unless a test moves it.
const turn = () => act(async () => new Promise<void>((r) => setImmediate(r)));

/** Turns until `reached` holds: start-up's step is waited for, however slow the machine. */
async function until(reached: () => unknown, what: string) {
  for (let i = 0; i < 200 && !reached(); i++) await turn();
  expect(reached(), `start-up never got to: ${what}`).toBeTruthy();
}

// Every root is taken down when its test ends, also after a failed assertion: one left mounted
// would draw into a later test's probe. (A second unmount does nothing.)
let roots: ReturnType<typeof createRoot>[] = [];

/** Mounts start-up, then waits for `reached`, the step the test looks at. */
async function boot(reached: () => unknown, what: string) {
  const root = createRoot(host);
  roots.push(root);
  await act(async () =>
    root.render(
      <AlertProvider>
        <OfflineModeProvider>
          <Probe />
        </OfflineModeProvider>
      </AlertProvider>,
    ),
  );
  await until(reached, what);
  return root;
}
const commands = () => fake.invoke.mock.calls.map(([c]) => c);
const connected = () => seen?.boot.session.isConnected;
const called = (f: { mock: { calls: unknown[] } }) => f.mock.calls.length > 0;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  resetPlatformCache();
  resetLoginWindowMark();
  fake = installFakeBridge('main');
  host = document.createElement('div');
  seen = null;
  tokensHeard = 0;
});
afterEach(() => {
  for (const root of roots) act(() => root.unmount());
  roots = [];
  vi.useRealTimers();
  removeFakeBridge();
});

it('without a token and with a network: the sign-in window opens', async () => {
  backEnd({ get_token: null, offline_mode_get: { enabled: false, syncInterval: 30, hasPin: true, lastUserId: 'u1' } });
  const root = await boot(() => called(fake.window.hide), 'the main window hidden for the sign-in one');
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.objectContaining({ url: '/login/login/' }));
  expect(seen!.boot.isLoading).toBe(true);
  expect(tokensHeard).toBe(0);
  // The sign-in window takes the place of the main one, which never appears.
  expect(fake.window.show).not.toHaveBeenCalled();
  act(() => root.unmount());
});

it('without a token, the early check opens the sign-in window before anything is drawn, and once', async () => {
  backEnd({ get_token: null, offline_mode_get: { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null } });
  // The check settles once the sign-in window is open.
  await act(() => startSessionCheck());
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
  const root = await boot(() => seen?.boot.loadingDue, 'the check taken');
  await turn();
  expect(fake.window.create).toHaveBeenCalledTimes(1);
  expect(fake.window.show).not.toHaveBeenCalled();
  act(() => root.unmount());
});

it('without a token and unreadable offline settings: the sign-in window opens and the failure is told', async () => {
  backEnd({ get_token: null, offline_mode_get: new Error('store closed') });
  const root = await boot(() => host.textContent, 'the failure told');
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
  expect(host.textContent).toContain(i18n.t('homePage.errors.authenticationError'));
  act(() => root.unmount());
});

it('without a token, a sign-in window that cannot open leaves the main window shown', async () => {
  backEnd({ get_token: null, offline_mode_get: { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null } });
  fake.window.create.mockRejectedValueOnce('no display');
  const root = await boot(() => called(fake.window.show), 'a window shown');
  expect(fake.window.show).toHaveBeenCalledWith('main');
  act(() => root.unmount());
});

it('a refused token with a PIN falls back to the PIN dialog, offline, even with a network', async () => {
  backEnd({ get_token: 'old', get_platform: 'linux', offline_mode_get: { enabled: true, syncInterval: 30, hasPin: true, lastUserId: 'u1' } });
  fake.http.fetch.mockResolvedValue(answer(401, { message: 'Session expirée.' }));
  const root = await boot(() => seen?.boot.showPinVerify, 'the PIN dialog');
  expect(seen!.boot.showPinVerify).toBe(true);
  expect(seen!.boot.isLoading).toBe(false);
  expect(seen!.offline).toBe(true);
  expect(fake.window.show).toHaveBeenCalledWith('main');
  expect(commands()).not.toContain('remove_token');
  act(() => root.unmount());
});

it('a refused token without a PIN removes the token and opens the sign-in window', async () => {
  backEnd({ get_token: 'old', get_platform: 'linux', offline_mode_get: { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null } });
  fake.http.fetch.mockResolvedValue(answer(401, { message: 'Session expirée.' }));
  const root = await boot(() => called(fake.window.hide), 'the main window hidden for the sign-in one');
  expect(commands()).toContain('remove_token');
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
  expect(host.textContent).toContain('Session expirée.');
  // The loading screen's time comes after the sign-in window took the main one's place: it is
  // not drawn, and the main window stays hidden.
  await act(() => vi.advanceTimersByTimeAsync(kLoadingScreenAfterMs));
  expect(fake.window.show).not.toHaveBeenCalled();
  expect(seen!.boot.loadingDue).toBe(false);
  act(() => root.unmount());
});

// Only the service's own refusal of the token signs the writer out; whatever else answers in its
// place keeps the token: the PIN when one is set, else the failure with a way to try again.
const page = (status: number, type: string, body: string): BridgeHttpResponse => {
  let sent = false;
  return { status, statusText: 'x', url: '', headers: [['content-type', type]], read: async () => (sent ? null : ((sent = true), new TextEncoder().encode(body))), cancel: async () => {} };
};
it.each([
  ["a network's sign-in page", () => page(200, 'text/html', '<!DOCTYPE html><html><body>Wi-Fi Gare : acceptez les conditions</body></html>')],
  ['a redirect', () => page(302, 'text/html', '<html>Moved</html>')],
  ["a gateway's page", () => page(502, 'text/html', '<html>Bad Gateway</html>')],
  ["a network's 401 page", () => page(401, 'text/html', '<html>Authentication required</html>')],
  ['an author of the wrong shape', () => answer(200, { id: 42, username: ['x'] })],
  ['no author', () => answer(200, null)],
])('%s for the author keeps the token: without a PIN the failure and a retry, with one the PIN', async (_, service) => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const noPin = { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null };
  backEnd({ get_token: 'tok', get_platform: 'linux', offline_mode_get: noPin });
  fake.http.fetch.mockImplementation(async () => service());
  let root = await boot(() => seen?.boot.failure, 'the failure');
  expect(commands()).not.toContain('remove_token');
  expect(fake.window.create).not.toHaveBeenCalled();
  expect(seen!.boot.failure!.cause).not.toMatch(/Bad Gateway|DOCTYPE|Wi-Fi|Moved/);
  expect(seen!.boot.failure!.offline).toBe(i18n.t('homePage.errors.tokenKept'));
  act(() => root.unmount());

  backEnd({ get_token: 'tok', get_platform: 'linux', offline_mode_get: { ...noPin, hasPin: true, lastUserId: 'u1' } });
  root = await boot(() => seen?.boot.showPinVerify, 'the PIN dialog');
  expect(commands()).not.toContain('remove_token');
  act(() => root.unmount());
  vi.restoreAllMocks();
});

it('a valid token: the author, the local store, then the record, in order', async () => {
  backEnd({
    get_token: 'tok',
    get_platform: 'linux',
    init_user: { success: true, error: null },
    offline_mode_get: { enabled: false, syncInterval: 30, hasPin: false, lastUserId: 'u1' },
    get_user_encryption_key: 'KEY',
    db_initialize: true,
    sync_user: true,
  });
  fake.http.fetch.mockImplementation(async (r) =>
    answer(200, r.url.includes('terms/accepted') ? true : { id: 'u1', username: 'ana', email: 'a@b.c' }),
  );
  const root = await boot(() => commands().includes('take_storage_notice'), 'the last step after the sign-in');
  expect(commands().filter((c) => c !== 'get_platform')).toEqual([
    'get_token', 'init_user', 'offline_mode_get', 'get_user_encryption_key', 'db_initialize', 'get_books', 'get_series_list', 'sync_user', 'take_storage_notice',
  ]);
  expect(seen!.boot.session).toMatchObject({ isConnected: true, accessToken: 'tok', user: { id: 'u1', termsAccepted: true } });
  expect(seen!.boot.showPinSetup).toBe(true);
  expect(tokensHeard).toBe(1);
  expect(fake.window.show).toHaveBeenCalledWith('main');
  const infos = fake.http.fetch.mock.calls[0][0];
  expect(infos.headers).toContainEqual(['authorization', 'Bearer tok']);
  act(() => root.unmount());
});

it('a failed start whose offline settings cannot be read either: one failure to show, then a retry', async () => {
  const offline = { enabled: true, syncInterval: 30, hasPin: true, lastUserId: 'u1' };
  backEnd({ get_token: 'tok', get_platform: 'linux', offline_mode_get: new Error('Keyring unavailable') });
  fake.http.fetch.mockRejectedValue('Connection refused');
  const root = await boot(() => seen?.boot.failure, 'the failure');
  expect(seen!.boot.isLoading).toBe(false);
  expect(seen!.boot.failure).toEqual({ cause: expect.stringMatching(/injoignable/), offline: "L'état du mode hors ligne n'a pas pu être lu." });
  expect(host.querySelectorAll('[data-alert]')).toHaveLength(0);
  // The settings can be read again: the retry runs start-up anew and reaches the PIN.
  backEnd({ get_token: 'tok', get_platform: 'linux', offline_mode_get: offline });
  await act(async () => seen!.boot.retry());
  await until(() => seen?.boot.showPinVerify, 'the PIN dialog after the retry');
  expect(seen!.boot.failure).toBeNull();
  expect(seen!.boot.showPinVerify).toBe(true);
  expect(commands().filter((c) => c === 'get_token')).toHaveLength(2);
  act(() => root.unmount());
});

const author = { id: 'u1', username: 'ana', email: 'a@b.c' };
const signedInBackEnd: Record<string, unknown> = {
  get_token: 'tok',
  get_platform: 'linux',
  init_user: { success: true, error: null },
  offline_mode_get: { enabled: false, syncInterval: 30, hasPin: true, lastUserId: 'u1' },
  get_user_encryption_key: 'KEY',
  db_initialize: true,
  sync_user: true,
};

it('with a stored token the main window shows with the first screen, or with the loading screen once the author is slow to come', async () => {
  // `held`: the service keeps the author back until released.
  for (const held of [false, true]) {
    removeFakeBridge();
    fake = installFakeBridge('main');
    backEnd(signedInBackEnd);
    let release = () => {};
    const released = new Promise<void>((r) => (release = r));
    fake.http.fetch.mockImplementation(async (r) => {
      if (held && r.url.includes('user/infos')) await released;
      return answer(200, r.url.includes('terms/accepted') ? true : author);
    });
    const authorAsked = () => fake.http.fetch.mock.calls.some(([r]) => r.url.includes('user/infos'));
    const root = await boot(held ? authorAsked : connected, held ? 'the author asked' : 'signed in');
    if (!held) {
      expect(seen!.boot.session.isConnected).toBe(true);
      expect(seen!.boot.loadingDue).toBe(false);
      expect(fake.window.show).toHaveBeenCalledWith('main');
    } else {
      await turn();
      expect(fake.window.show).not.toHaveBeenCalled();
      expect(seen!.boot.loadingDue).toBe(false);
      await act(() => vi.advanceTimersByTimeAsync(kLoadingScreenAfterMs - 1));
      expect(fake.window.show).not.toHaveBeenCalled();
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(seen!.boot.loadingDue).toBe(true);
      expect(seen!.boot.isLoading).toBe(true);
      expect(fake.window.show).toHaveBeenCalledWith('main');
      release();
      await until(connected, 'signed in once the author came');
      expect(seen!.boot.session.isConnected).toBe(true);
    }
    act(() => root.unmount());
  }
});

it('the author and the terms are asked together, and the author is signed in once both answer', async () => {
  backEnd(signedInBackEnd);
  // The author's answer waits until the terms were asked: asked one after the other, it never comes.
  let termsAsked: () => void;
  const asked = new Promise<void>((r) => (termsAsked = r));
  fake.http.fetch.mockImplementation(async (r) => {
    if (r.url.includes('terms/accepted')) {
      termsAsked();
      return answer(200, true);
    }
    await asked;
    return answer(200, author);
  });
  const root = await boot(connected, 'signed in');
  expect(seen!.boot.session).toMatchObject({ isConnected: true, user: { id: 'u1', termsAccepted: true } });
  expect(commands().filter((c) => c === 'get_platform')).toHaveLength(1);
  act(() => root.unmount());
});

it('a check started before the first render is the one start-up takes; a later start-up asks anew', async () => {
  // The token is answered only once the platform was asked: the two go out together.
  let platformAsked: () => void;
  const asked = new Promise<void>((r) => (platformAsked = r));
  fake.invoke.mockImplementation(async (cmd) => {
    if (cmd === 'get_platform') platformAsked();
    if (cmd === 'get_token') await asked;
    return signedInBackEnd[cmd] ?? null;
  });
  fake.http.fetch.mockImplementation(async (r) => answer(200, r.url.includes('terms/accepted') ? true : author));
  await act(() => startSessionCheck());
  // The token and the requests (the author, the terms, the library's two lists) went out before
  // anything was drawn.
  await until(() => fake.http.fetch.mock.calls.length === 4, 'the four requests');
  const root = await boot(connected, 'signed in');
  expect(seen!.boot.session).toMatchObject({ isConnected: true, accessToken: 'tok', user: { id: 'u1', termsAccepted: true } });
  expect(commands().filter((c) => c === 'get_token')).toHaveLength(1);
  expect(fake.http.fetch).toHaveBeenCalledTimes(4);
  expect(tokensHeard).toBe(1);
  act(() => root.unmount());
  const again = await boot(() => commands().filter((c) => c === 'get_token').length === 2, 'the token asked anew');
  expect(commands().filter((c) => c === 'get_token')).toHaveLength(2);
  act(() => again.unmount());
});

it('a refused token found by the early check removes it and opens the sign-in window', async () => {
  backEnd({ get_token: 'old', get_platform: 'linux', offline_mode_get: { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null } });
  fake.http.fetch.mockImplementation(async () => answer(401, { message: 'Session expirée.' }));
  await act(() => startSessionCheck());
  // Both refusals arrive before start-up awaits them: neither may be left unhandled.
  await until(() => fake.http.fetch.mock.calls.length === 4, 'the four requests');
  await turn();
  const root = await boot(() => called(fake.window.hide), 'the main window hidden for the sign-in one');
  expect(commands()).toContain('remove_token');
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
  expect(host.textContent).toContain('Session expirée.');
  act(() => root.unmount());
});

it('a library left as it was, or a locked keyring, stops the start on what is wrong instead of an empty library', async () => {
  const libraryLine = '\n[library:wrong-key] /data/ostrane-local-u1.db';
  const cases: { what: string; answers: Record<string, unknown>; kind: string; file: string }[] = [
    { what: 'init_user refused', answers: { ...signedInBackEnd, init_user: new Error(`This key does not open the library of user u1${libraryLine}`) }, kind: 'wrong-key', file: '/data/ostrane-local-u1.db' },
    { what: 'token unreadable', answers: { ...signedInBackEnd, get_token: new Error('Keyring locked: the keyring is locked') }, kind: 'keyring-locked', file: '' },
  ];
  for (const c of cases) {
    removeFakeBridge();
    fake = installFakeBridge();
    backEnd(c.answers);
    fake.http.fetch.mockImplementation(async (r) => answer(200, r.url.includes('terms/accepted') ? true : author));
    const root = await boot(() => seen?.boot.failure, c.what);
    expect(seen!.boot.failure?.trouble, c.what).toEqual({ kind: c.kind, file: c.file });
    // The failure is drawn in the main window at once, not after the loading screen's time.
    expect(fake.window.show, c.what).toHaveBeenCalledWith('main');
    expect(seen!.boot.session.isConnected, c.what).toBe(false);
    // Nothing after the refusal: no store opened, no sign-in window asked for the password.
    expect(commands(), c.what).not.toContain('db_initialize');
    expect(fake.window.create, c.what).not.toHaveBeenCalled();
    expect(commands(), c.what).not.toContain('remove_token');
    act(() => root.unmount());
  }
});

it('every way a start ends leaves exactly one window on screen, whenever the loading screen falls due', async () => {
  const unreachable = 'Connection refused';
  const noPin = { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null };
  const withPin = { enabled: false, syncInterval: 30, hasPin: true, lastUserId: 'u1' };
  const welcome = (r: { url: string }) => answer(200, r.url.includes('terms/accepted') ? true : author);
  const cases: { end: string; answers: Record<string, unknown>; service: (r: { url: string }) => Promise<BridgeHttpResponse>; shown: string; noLogin?: boolean }[] = [
    { end: 'no token: the sign-in window', answers: { get_token: null, offline_mode_get: noPin }, service: async () => answer(200, null), shown: 'login' },
    { end: 'no token and no sign-in window', answers: { get_token: null, offline_mode_get: noPin }, service: async () => answer(200, null), shown: 'main', noLogin: true },
    { end: 'signed in', answers: signedInBackEnd, service: async (r) => welcome(r), shown: 'main' },
    { end: 'the service away, no PIN: the failure, signed in still', answers: { ...signedInBackEnd, offline_mode_get: noPin }, service: async () => Promise.reject(unreachable), shown: 'main' },
    { end: 'a refused token, no PIN: signed out', answers: { ...signedInBackEnd, offline_mode_get: noPin }, service: async () => answer(401, { message: 'Session expirée.' }), shown: 'login' },
    { end: 'no author in the answer: the failure, signed in still', answers: { ...signedInBackEnd, offline_mode_get: noPin }, service: async () => answer(200, null), shown: 'main' },
    { end: 'the service away with a PIN: the PIN', answers: { ...signedInBackEnd, offline_mode_get: withPin }, service: async () => Promise.reject(unreachable), shown: 'main' },
    { end: 'the offline settings unreadable: the failure', answers: { ...signedInBackEnd, offline_mode_get: new Error('Keyring unavailable') }, service: async () => Promise.reject(unreachable), shown: 'main' },
    { end: 'the library left as it was', answers: { ...signedInBackEnd, init_user: new Error('This key does not open the library of user u1\n[library:wrong-key] /d/l.db') }, service: async (r) => welcome(r), shown: 'main' },
    { end: 'the keyring locked', answers: { ...signedInBackEnd, get_token: new Error('Keyring locked: the keyring is locked') }, service: async (r) => welcome(r), shown: 'main' },
  ];
  // The main window is hidden at a program's start, and on screen when its page reloads. The step
  // on the windows that takes long enough for the loading screen to fall due: the sign-in window's
  // opening, or the main window's hiding behind it (a sign-out that waited on the service).
  for (const c of cases)
    for (const mainShown of [false, true])
      for (const slow of ['create', 'hide'] as const) {
      const what = `${c.end}, main window ${mainShown ? 'on screen (a reload)' : 'hidden (a start)'}, slow ${slow}`;
      removeFakeBridge();
      resetLoginWindowMark();
      fake = installFakeBridge('main');
      backEnd(c.answers);
      fake.http.fetch.mockImplementation(c.service);
      // The windows as the shell keeps them.
      const onScreen = new Set(mainShown ? ['main'] : []);
      const elapse = (step: typeof slow) => step === slow && vi.advanceTimersByTime(kLoadingScreenAfterMs);
      fake.window.show.mockImplementation(async (label) => void onScreen.add(label));
      fake.window.setFocus.mockImplementation(async (label) => void onScreen.add(label));
      fake.window.hide.mockImplementation(async (label) => {
        onScreen.delete(label);
        elapse('hide');
      });
      fake.window.create.mockImplementation(async (label) => {
        if (c.noLogin) throw 'no display';
        onScreen.add(label);
        elapse('create');
      });
      fake.window.list.mockImplementation(async () => ['main', ...fake.window.create.mock.calls.map(([l]) => l)]);
      const root = await boot(() => true, 'mounted');
      // The start runs to its end, its answers at once and the clock moved only by the windows'
      // steps; then every wait of the start is over.
      for (let i = 0; i < 60; i++) await turn();
      await act(() => vi.advanceTimersByTimeAsync(10000));
      for (let i = 0; i < 10; i++) await turn();
      expect([...onScreen], what).toEqual([c.shown]);
      act(() => root.unmount());
    }
});
