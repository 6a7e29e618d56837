// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, it } from 'vitest';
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

async function boot() {
  const root = createRoot(host);
  await act(async () =>
    root.render(
      <AlertProvider>
        <OfflineModeProvider>
          <Probe />
        </OfflineModeProvider>
      </AlertProvider>,
    ),
  );
  for (let i = 0; i < 20; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  return root;
}
const commands = () => fake.invoke.mock.calls.map(([c]) => c);

beforeEach(() => {
  resetPlatformCache();
  resetLoginWindowMark();
  fake = installFakeBridge('main');
  host = document.createElement('div');
  seen = null;
  tokensHeard = 0;
});
afterEach(removeFakeBridge);

it('without a token and with a network: the sign-in window opens', async () => {
  backEnd({ get_token: null, offline_mode_get: { enabled: false, syncInterval: 30, hasPin: true, lastUserId: 'u1' } });
  const root = await boot();
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.objectContaining({ url: '/login/login/' }));
  expect(seen!.boot.isLoading).toBe(true);
  expect(tokensHeard).toBe(0);
  // The sign-in window takes the place of the main one, which never appears.
  expect(fake.window.show).not.toHaveBeenCalled();
  act(() => root.unmount());
});

it('without a token, the early check opens the sign-in window before anything is drawn, and once', async () => {
  backEnd({ get_token: null, offline_mode_get: { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null } });
  startSessionCheck();
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
  const root = await boot();
  expect(fake.window.create).toHaveBeenCalledTimes(1);
  expect(fake.window.show).not.toHaveBeenCalled();
  act(() => root.unmount());
});

it('without a token and unreadable offline settings: the sign-in window opens and the failure is told', async () => {
  backEnd({ get_token: null, offline_mode_get: new Error('store closed') });
  const root = await boot();
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
  expect(host.textContent).toContain(i18n.t('homePage.errors.authenticationError'));
  act(() => root.unmount());
});

it('without a token, a sign-in window that cannot open leaves the main window shown', async () => {
  backEnd({ get_token: null, offline_mode_get: { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null } });
  fake.window.create.mockRejectedValueOnce('no display');
  const root = await boot();
  expect(fake.window.show).toHaveBeenCalledWith('main');
  act(() => root.unmount());
});

it('a refused token with a PIN falls back to the PIN dialog, offline, even with a network', async () => {
  backEnd({ get_token: 'old', get_platform: 'linux', offline_mode_get: { enabled: true, syncInterval: 30, hasPin: true, lastUserId: 'u1' } });
  fake.http.fetch.mockResolvedValue(answer(401, { message: 'Session expirée.' }));
  const root = await boot();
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
  const root = await boot();
  expect(commands()).toContain('remove_token');
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
  expect(host.textContent).toContain('Session expirée.');
  act(() => root.unmount());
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
  const root = await boot();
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
  const root = await boot();
  expect(seen!.boot.isLoading).toBe(false);
  expect(seen!.boot.failure).toEqual({ cause: expect.stringMatching(/injoignable/), offline: "L'état du mode hors ligne n'a pas pu être lu." });
  expect(host.querySelectorAll('[data-alert]')).toHaveLength(0);
  // The settings can be read again: the retry runs start-up anew and reaches the PIN.
  backEnd({ get_token: 'tok', get_platform: 'linux', offline_mode_get: offline });
  await act(async () => seen!.boot.retry());
  for (let i = 0; i < 20; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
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
    const root = await boot();
    if (!held) {
      expect(seen!.boot.session.isConnected).toBe(true);
      expect(seen!.boot.loadingDue).toBe(false);
      expect(fake.window.show).toHaveBeenCalledWith('main');
    } else {
      expect(fake.window.show).not.toHaveBeenCalled();
      expect(seen!.boot.loadingDue).toBe(false);
      await act(async () => new Promise((r) => setTimeout(r, kLoadingScreenAfterMs + 50)));
      expect(seen!.boot.loadingDue).toBe(true);
      expect(seen!.boot.isLoading).toBe(true);
      expect(fake.window.show).toHaveBeenCalledWith('main');
      release();
      for (let i = 0; i < 20; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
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
  const root = await boot();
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
  startSessionCheck();
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  // The token and the requests (the author, the terms, the library's two lists) went out before
  // anything was drawn.
  expect(fake.http.fetch).toHaveBeenCalledTimes(4);
  const root = await boot();
  expect(seen!.boot.session).toMatchObject({ isConnected: true, accessToken: 'tok', user: { id: 'u1', termsAccepted: true } });
  expect(commands().filter((c) => c === 'get_token')).toHaveLength(1);
  expect(fake.http.fetch).toHaveBeenCalledTimes(4);
  expect(tokensHeard).toBe(1);
  act(() => root.unmount());
  const again = await boot();
  expect(commands().filter((c) => c === 'get_token')).toHaveLength(2);
  act(() => again.unmount());
});

it('a refused token found by the early check removes it and opens the sign-in window', async () => {
  backEnd({ get_token: 'old', get_platform: 'linux', offline_mode_get: { enabled: false, syncInterval: 30, hasPin: false, lastUserId: null } });
  fake.http.fetch.mockImplementation(async () => answer(401, { message: 'Session expirée.' }));
  startSessionCheck();
  // Both refusals arrive before start-up awaits them: neither may be left unhandled.
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  const root = await boot();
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
    const root = await boot();
    expect(seen!.boot.failure?.trouble, c.what).toEqual({ kind: c.kind, file: c.file });
    expect(seen!.boot.session.isConnected, c.what).toBe(false);
    // Nothing after the refusal: no store opened, no sign-in window asked for the password.
    expect(commands(), c.what).not.toContain('db_initialize');
    expect(fake.window.create, c.what).not.toHaveBeenCalled();
    expect(commands(), c.what).not.toContain('remove_token');
    act(() => root.unmount());
  }
});
