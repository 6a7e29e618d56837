// A stand-in for the shell's bridge: records every call and answers as each test says.
import { afterEach, beforeEach, vi } from 'vitest';
import type { BridgeHttpResponse, PennoxBridge } from '../api/bridge';

export function installFakeBridge(label = 'main') {
  const fake = {
    invoke: vi.fn<PennoxBridge['invoke']>(async () => null),
    listen: vi.fn<PennoxBridge['listen']>(async () => () => {}),
    emit: vi.fn<PennoxBridge['emit']>(async () => {}),
    emitTo: vi.fn<PennoxBridge['emitTo']>(async () => {}),
    window: {
      label,
      list: vi.fn<PennoxBridge['window']['list']>(async () => [label]),
      create: vi.fn<PennoxBridge['window']['create']>(async () => {}),
      show: vi.fn<PennoxBridge['window']['show']>(async () => {}),
      hide: vi.fn<PennoxBridge['window']['hide']>(async () => {}),
      close: vi.fn<PennoxBridge['window']['close']>(async () => {}),
      setFocus: vi.fn<PennoxBridge['window']['setFocus']>(async () => {}),
      painted: vi.fn<PennoxBridge['window']['painted']>(async () => {}),
    },
    openUrl: vi.fn<PennoxBridge['openUrl']>(async () => {}),
    http: { fetch: vi.fn<PennoxBridge['http']['fetch']>() },
  };
  globalThis.__PENNOX__ = fake;
  return fake;
}

/** A service answer of 200 with `body` as JSON, in one chunk, as the shell hands one over. */
export function jsonAnswer(body: unknown): BridgeHttpResponse {
  let sent = false;
  return {
    status: 200,
    statusText: 'OK',
    url: '',
    headers: [['content-type', 'application/json']],
    read: async () => (sent ? null : ((sent = true), new TextEncoder().encode(JSON.stringify(body)))),
    cancel: async () => {},
  };
}

export function removeFakeBridge() {
  delete globalThis.__PENNOX__;
}

/**
 * For each test of the file: a fresh fake bridge (`fixture.fake`) and a host element in the
 * document to render into (`fixture.host`), both taken away after the test.
 */
export function bridgeAndHost(label = 'main') {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  const fixture = {} as { fake: ReturnType<typeof installFakeBridge>; host: HTMLDivElement };
  beforeEach(() => {
    fixture.fake = installFakeBridge(label);
    fixture.host = document.createElement('div');
    document.body.append(fixture.host);
  });
  afterEach(() => {
    fixture.host.remove();
    removeFakeBridge();
  });
  return fixture;
}
