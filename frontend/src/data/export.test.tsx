// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => ({
  exportBook: vi.fn(async (): Promise<number[]> => [37, 80, 68, 70]),
  exportInfo: vi.fn(async (): Promise<unknown[]> => []),
  storeOpen: { value: false },
}));
vi.mock('../api/commands', () => ({ exportBook: calls.exportBook, getBookExportInfo: calls.exportInfo }));
vi.mock('../session/OfflineMode', () => ({ useOfflineMode: () => ({ offlineMode: { isDatabaseInitialized: calls.storeOpen.value } }) }));
vi.mock('../session/SessionContext', () => ({ useSession: () => ({ session: { accessToken: 't' } }) }));
vi.mock('./path', async (actual) => {
  const real = await actual<typeof import('./path')>();
  // A book kept only on this machine: the local path.
  return { ...real, useBookOp: () => (op: Parameters<typeof real.runPathOp>[0]) => real.runPathOp(op, true, () => false, vi.fn()), useServiceApi: () => vi.fn() };
});

import { LocalStoreClosedError } from './books';
import { useExportData } from './export';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

async function hook() {
  let value: ReturnType<typeof useExportData> | undefined;
  function Probe() {
    value = useExportData();
    return null;
  }
  await act(async () => createRoot(document.createElement('div')).render(<Probe />));
  return value!;
}

describe('exporting a book kept only here', () => {
  beforeEach(() => vi.clearAllMocks());

  it('while the local store is not open, says so and asks the back end nothing', async () => {
    calls.storeOpen.value = false;
    const data = await hook();
    await expect(data.exportInfo('b1')).rejects.toBeInstanceOf(LocalStoreClosedError);
    await expect(data.exportFile('b1', 'pdf', [{ chapterId: 'c1', version: 2 }])).rejects.toBeInstanceOf(LocalStoreClosedError);
    expect(calls.exportBook).not.toHaveBeenCalled();
    expect(calls.exportInfo).not.toHaveBeenCalled();
  });

  it('once it is open, the back end writes the file', async () => {
    calls.storeOpen.value = true;
    const data = await hook();
    const file = await data.exportFile('b1', 'pdf', [{ chapterId: 'c1', version: 2 }]);
    expect(calls.exportBook).toHaveBeenCalledWith('b1', 'pdf', [{ chapterId: 'c1', version: 2 }]);
    expect(file.size).toBe(4);
  });
});
