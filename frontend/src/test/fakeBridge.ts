// A stand-in for the shell's bridge: records every call and answers as each test says.
import { vi } from 'vitest';
import type { PennoxBridge } from '../api/bridge';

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
    },
    openUrl: vi.fn<PennoxBridge['openUrl']>(async () => {}),
    http: { fetch: vi.fn<PennoxBridge['http']['fetch']>() },
  };
  globalThis.__PENNOX__ = fake;
  return fake;
}

export function removeFakeBridge() {
  delete globalThis.__PENNOX__;
}
