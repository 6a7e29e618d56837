// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { BridgeEvent, BridgeHttpResponse } from '../../api/bridge';
import { resetPlatformCache } from '../../api/client';
import { AlertProvider } from '../../shared/alerts';
import '../../i18n';
import { installFakeBridge, removeFakeBridge } from '../../test/fakeBridge';
import { socialClientIds } from '../../api/config';
import { LoginPage } from './LoginPage';

vi.mock('../../api/config', async (original) => ({
  ...(await original<typeof import('../../api/config')>()),
  socialClientIds: { google: '123456789012-abc.apps.googleusercontent.com', facebook: '1234567890123456', apple: 'com.example.signin' },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
let fake: ReturnType<typeof installFakeBridge>;
let host: HTMLDivElement;
let deliver: (e: BridgeEvent) => void = () => {};

function answer(body: unknown): BridgeHttpResponse {
  let sent = false;
  return {
    status: 200, statusText: 'OK', url: '', headers: [['content-type', 'application/json']],
    read: async () => (sent ? null : ((sent = true), new TextEncoder().encode(JSON.stringify(body)))),
    cancel: async () => {},
  };
}
const settle = async () => {
  for (let i = 0; i < 10; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
};
/** Sets a field as typing does (the native input event React hears). */
const set = (id: string, v: string) => {
  const el = host.querySelector<HTMLInputElement>(id)!;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, v);
  el.dispatchEvent(new Event('input', { bubbles: true }));
};
const callback = (state: string) =>
  act(async () => deliver({ event: 'oauth-callback', payload: `ostranepennox://auth?provider=google&code=CODE&state=${state}` }));

beforeEach(() => {
  resetPlatformCache();
  fake = installFakeBridge('login');
  fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_platform' ? 'linux' : null));
  fake.listen.mockImplementation(async (event, handler) => {
    if (event === 'oauth-callback') deliver = handler;
    return () => {};
  });
  fake.http.fetch.mockResolvedValue(answer('the-token'));
  host = document.createElement('div');
});
afterEach(removeFakeBridge);

it('only the latest attempt completes, once, with its verifier; no token before that', async () => {
  const root = createRoot(host);
  await act(async () => root.render(<MemoryRouter><AlertProvider><LoginPage /></AlertProvider></MemoryRouter>));
  await settle();
  const press = async () => {
    await act(async () => host.querySelector<HTMLButtonElement>('[data-provider="google"]')!.click());
    await settle();
    return new URL(fake.openUrl.mock.calls.at(-1)![0]).searchParams;
  };
  const first = await press();
  const second = await press();
  expect(first.get('state')).not.toBe(second.get('state'));
  expect(second.get('code_challenge_method')).toBe('S256');

  await callback(first.get('state')!); // an earlier attempt
  await callback('desktop-forged');
  await settle();
  expect(fake.http.fetch).not.toHaveBeenCalled();
  expect(fake.invoke.mock.calls.map(([c]) => c)).not.toContain('set_token');

  await callback(second.get('state')!);
  await settle();
  expect(fake.http.fetch).toHaveBeenCalledTimes(1);
  const sent = fake.http.fetch.mock.calls[0][0];
  expect(sent.url).toContain('auth/google?lang=fr&plateforme=linux');
  const body = JSON.parse(new TextDecoder().decode(sent.body!));
  expect(body).toMatchObject({ code: 'CODE', state: second.get('state') });
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(body.codeVerifier)));
  expect(Buffer.from(digest).toString('base64url')).toBe(second.get('code_challenge'));
  expect(fake.invoke).toHaveBeenCalledWith('set_token', { token: 'the-token' });

  await callback(second.get('state')!); // replayed
  await settle();
  expect(fake.http.fetch).toHaveBeenCalledTimes(1);
  act(() => root.unmount());
});

it('a password answered with the two-factor step stores no token', async () => {
  fake.http.fetch.mockResolvedValue(answer({ requiresTwoFactor: true, pendingToken: 'pending' }));
  const root = createRoot(host);
  await act(async () => root.render(<MemoryRouter><AlertProvider><LoginPage /></AlertProvider></MemoryRouter>));
  await act(async () => {
    set('#login-email', 'ana@example.org');
    set('#login-password', 'secret');
  });
  await act(async () => host.querySelector<HTMLFormElement>('#login-form')!.requestSubmit());
  await settle();
  expect(host.querySelector('#two-factor-form')).not.toBeNull();
  expect(fake.invoke.mock.calls.map(([c]) => c)).not.toContain('set_token');
  act(() => root.unmount());
});

it('offers only the providers with a client id, and the "or continue with" line only with one', async () => {
  const ids = socialClientIds as Record<string, string>;
  const kept = { ...ids };
  const shown = async () => {
    const root = createRoot(host);
    await act(async () => root.render(<MemoryRouter><AlertProvider><LoginPage /></AlertProvider></MemoryRouter>));
    const seen = { providers: [...host.querySelectorAll<HTMLElement>('[data-provider]')].map((b) => b.dataset.provider), line: host.querySelector('#social-line') !== null };
    act(() => root.unmount());
    return seen;
  };
  try {
    ids.facebook = '';
    ids.apple = '';
    expect(await shown()).toEqual({ providers: ['google'], line: true });
    ids.google = '';
    expect(await shown()).toEqual({ providers: [], line: false });
  } finally {
    Object.assign(ids, kept);
  }
});

it('a social sign-in answered with the two-factor step goes on to the code, then signs in', async () => {
  fake.http.fetch.mockResolvedValueOnce(answer({ requiresTwoFactor: true, pendingToken: 'pending' }));
  const root = createRoot(host);
  await act(async () => root.render(<MemoryRouter><AlertProvider><LoginPage /></AlertProvider></MemoryRouter>));
  await settle();
  await act(async () => host.querySelector<HTMLButtonElement>('[data-provider="google"]')!.click());
  await settle();
  await callback(new URL(fake.openUrl.mock.calls.at(-1)![0]).searchParams.get('state')!);
  await settle();
  expect(host.querySelector('#two-factor-form')).not.toBeNull();
  expect(fake.invoke.mock.calls.map(([c]) => c)).not.toContain('set_token');

  const field = host.querySelector<HTMLInputElement>('#two-factor-code')!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, '123456');
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => host.querySelector<HTMLFormElement>('#two-factor-form')!.requestSubmit());
  await settle();
  const sent = fake.http.fetch.mock.calls[1][0];
  expect(sent.url).toContain('twofactor/validate');
  expect(sent.headers).toContainEqual(['authorization', 'Bearer pending']);
  expect(fake.invoke).toHaveBeenCalledWith('set_token', { token: 'the-token' });
  act(() => root.unmount());
});

// A sign-in answered by something else than the service (a network's page, a JSON that is no login
// record) is a failed sign-in: nothing stored, the form as typed, a sentence of the interface.
it.each([
  ["a network's page", { status: 200, type: 'text/html', body: '<!DOCTYPE html><html><body>Hotel Wi-Fi</body></html>' }],
  ['a JSON page', { status: 200, type: 'application/json', body: '"<!DOCTYPE html><html>"' }],
  ['a two-factor step without its token', { status: 200, type: 'application/json', body: '{"requiresTwoFactor":true}' }],
])('a password answered with %s stores nothing and keeps the form', async (_, page) => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  let sent = false;
  fake.http.fetch.mockResolvedValue({
    status: page.status, statusText: 'OK', url: '', headers: [['content-type', page.type]],
    read: async () => (sent ? null : ((sent = true), new TextEncoder().encode(page.body))),
    cancel: async () => {},
  });
  const root = createRoot(host);
  await act(async () => root.render(<MemoryRouter><AlertProvider><LoginPage /></AlertProvider></MemoryRouter>));
  await act(async () => {
    set('#login-email', 'ana@example.org');
    set('#login-password', 'secret');
  });
  await act(async () => host.querySelector<HTMLFormElement>('#login-form')!.requestSubmit());
  await settle();
  expect(fake.invoke.mock.calls.map(([c]) => c)).not.toContain('set_token');
  expect(host.querySelector<HTMLInputElement>('#login-email')!.value).toBe('ana@example.org');
  expect(host.querySelector<HTMLInputElement>('#login-password')!.value).toBe('secret');
  expect(host.querySelector('#two-factor-form')).toBeNull();
  expect(host.textContent).toContain('ne vient pas du service');
  expect(host.textContent).not.toContain('DOCTYPE');
  act(() => root.unmount());
  vi.restoreAllMocks();
});
