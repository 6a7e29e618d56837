import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { BridgeHttpRequest, BridgeHttpResponse } from '../api/bridge';
import { installFakeBridge, jsonAnswer, removeFakeBridge } from '../test/fakeBridge';
import { completeSignIn, kLoginWindowOptions, kLogoutWaitMs, logout, openLoginWindow, resetLoginWindowMark } from './windows';

let fake: ReturnType<typeof installFakeBridge>;
afterEach(removeFakeBridge);

beforeEach(() => resetLoginWindowMark());

it('first start: creates the sign-in window as specified and hides the caller', async () => {
  fake = installFakeBridge('main');
  await openLoginWindow();
  expect(fake.window.create).toHaveBeenCalledWith('login', {
    url: '/login/login/', title: 'Ostrane - Connexion', width: 500, height: 900, resizable: false, center: true, decorations: true,
  });
  expect(kLoginWindowOptions.url).toBe('/login/login/');
  expect(fake.window.hide).toHaveBeenCalledWith('main');
});

it('a second call while the window exists focuses it and creates nothing', async () => {
  fake = installFakeBridge('main');
  fake.window.list.mockResolvedValue(['main', 'login']);
  await openLoginWindow();
  expect(fake.window.create).not.toHaveBeenCalled();
  expect(fake.window.setFocus).toHaveBeenCalledWith('login');
  expect(fake.window.hide).toHaveBeenCalledWith('main');
});

it('calls made while a creation runs do nothing', async () => {
  fake = installFakeBridge('main');
  let finish!: () => void;
  fake.window.create.mockReturnValue(new Promise<void>((r) => (finish = r)));
  const first = openLoginWindow();
  await openLoginWindow();
  finish();
  await first;
  expect(fake.window.create).toHaveBeenCalledTimes(1);
});

it('completing a sign-in in the sign-in window shows the main window, broadcasts, then closes', async () => {
  fake = installFakeBridge('login');
  fake.window.list.mockResolvedValue(['main', 'login']);
  const order: string[] = [];
  fake.window.show.mockImplementation(async (l) => void order.push(`show ${l}`));
  fake.emit.mockImplementation(async (e) => void order.push(`emit ${e}`));
  fake.window.close.mockImplementation(async (l) => void order.push(`close ${l}`));
  await completeSignIn();
  expect(order).toEqual(['show main', 'emit auth-success', 'close login']);
});

it('signing out from the sign-in window keeps it on screen, at the password page', async () => {
  fake = installFakeBridge('login');
  fake.window.list.mockResolvedValue(['main', 'login']);
  const assign = vi.fn();
  vi.stubGlobal('window', { location: { assign } });
  try {
    await logout();
  } finally {
    vi.unstubAllGlobals();
  }
  expect(fake.invoke).toHaveBeenCalledWith('remove_token', {});
  expect(assign).toHaveBeenCalledWith('/login/login/');
  expect(fake.window.hide).not.toHaveBeenCalled();
  // Asked to open itself, the sign-in window is focused, never hidden.
  await openLoginWindow();
  expect(fake.window.setFocus).toHaveBeenCalledWith('login');
  expect(fake.window.hide).not.toHaveBeenCalled();
});

/** The main window with a stored token; the service's answer to the sign-out is `answer`. */
function signedInWith(answer: (request: BridgeHttpRequest) => Promise<BridgeHttpResponse>) {
  fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_token' ? 'tok-1' : cmd === 'get_platform' ? 'linux' : null));
  fake.http.fetch.mockImplementation(answer);
}

it('signing out ends the session on the service with the stored token, then forgets the token', async () => {
  const order: string[] = [];
  signedInWith(async (r) => {
    order.push(`${r.method} ${new URL(r.url).pathname}`);
    return jsonAnswer(true);
  });
  fake.invoke.mockImplementation(async (cmd) => {
    if (cmd === 'remove_token') order.push('remove_token');
    return cmd === 'get_token' ? 'tok-1' : cmd === 'get_platform' ? 'linux' : null;
  });
  await logout();
  expect(order).toEqual(['POST /logout', 'remove_token']);
  expect(new Headers(fake.http.fetch.mock.calls[0][0].headers).get('authorization')).toBe('Bearer tok-1');
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
});

it.each([
  ['a refused request', () => Promise.reject(new Error('Connection refused'))],
  ['a refusal of the service', async () => ({ ...jsonAnswer({ message: 'Non.' }), status: 401, statusText: 'Unauthorized' })],
  ['a service that never answers', () => new Promise<BridgeHttpResponse>(() => {})],
])('%s never keeps the author signed in', async (_, answer) => {
  vi.useFakeTimers();
  try {
    signedInWith(answer);
    const out = logout();
    await vi.advanceTimersByTimeAsync(kLogoutWaitMs);
    await out;
  } finally {
    vi.useRealTimers();
  }
  expect(fake.invoke).toHaveBeenCalledWith('remove_token', {});
  expect(fake.window.create).toHaveBeenCalledWith('login', expect.anything());
});

it('without a stored token nothing is sent', async () => {
  fake = installFakeBridge('main');
  await logout();
  expect(fake.http.fetch).not.toHaveBeenCalled();
  expect(fake.invoke).toHaveBeenCalledWith('remove_token', {});
});
