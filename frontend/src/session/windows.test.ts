import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { completeSignIn, kLoginWindowOptions, logout, openLoginWindow, resetLoginWindowMark } from './windows';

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
