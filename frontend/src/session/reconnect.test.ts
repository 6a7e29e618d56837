// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { apiGet, resetPlatformCache } from '../api/client';
import type { BridgeHttpResponse } from '../api/bridge';
import { installFakeBridge, jsonAnswer, removeFakeBridge } from '../test/fakeBridge';
import { kProbeDelaysMs, onServiceBack, watchServiceReturn } from './reconnect';

let fake: ReturnType<typeof installFakeBridge>;
let stop: () => void = () => {};
const page = (): BridgeHttpResponse => {
  let sent = false;
  return { status: 200, statusText: 'OK', url: '', headers: [['content-type', 'text/html']], read: async () => (sent ? null : ((sent = true), new TextEncoder().encode('<html>Wi-Fi</html>'))), cancel: async () => {} };
};
const probes = () => fake.http.fetch.mock.calls.filter(([r]) => r.url.includes('changelog/latest')).length;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  resetPlatformCache();
  fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_platform' ? 'linux' : null));
  stop = watchServiceReturn();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeFakeBridge();
});

it.each([
  ['no answer at all', () => fake.http.fetch.mockRejectedValue("Couldn't connect to server")],
  ["a network's page in the service's place", () => fake.http.fetch.mockResolvedValue(page())],
])('after %s the window probes by itself, less and less often, and tells once when the service answers', async (_, fail) => {
  const back = vi.fn();
  const unsubscribe = onServiceBack(back);
  fail();
  await apiGet('books', 'tok').catch(() => {});
  // The waits between probes grow; nothing is told while only the network answers.
  let expected = 0;
  for (const ms of kProbeDelaysMs.slice(0, 4)) {
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(probes()).toBe(expected);
    await vi.advanceTimersByTimeAsync(1);
    expect(probes()).toBe(++expected);
  }
  expect(back).not.toHaveBeenCalled();
  // The service answers again: told once, and no more probes.
  fake.http.fetch.mockImplementation(async () => jsonAnswer(null));
  await vi.advanceTimersByTimeAsync(kProbeDelaysMs[4]);
  expect(back).toHaveBeenCalledTimes(1);
  const after = probes();
  await vi.advanceTimersByTimeAsync(60000);
  expect(probes()).toBe(after);
  expect(back).toHaveBeenCalledTimes(1);
  unsubscribe();
});

it("the service's own refusal counts as its answer; the browser's network back probes at once", async () => {
  const back = vi.fn();
  const unsubscribe = onServiceBack(back);
  fake.http.fetch.mockRejectedValue('Connection refused');
  await apiGet('books', 'tok').catch(() => {});
  let sent = false;
  fake.http.fetch.mockImplementation(async () => ({ ...jsonAnswer(null), status: 401, statusText: 'Unauthorized', read: async () => (sent ? null : ((sent = true), new TextEncoder().encode('{"message":"Session invalide."}'))) }));
  window.dispatchEvent(new Event('online'));
  await vi.advanceTimersByTimeAsync(0);
  expect(back).toHaveBeenCalledTimes(1);
  unsubscribe();
});
