// The export panel's calls: the chapters with their versions, and the file of a chosen format.
// A book read from the local store (offline, or kept only on this machine) is exported by the back
// end itself: the service holds no copy of a local-only book. While the local store is not open
// (opening it failed at start-up) that path says so instead of passing on the back end's text.
import { useMemo } from 'react';
import * as commands from '../api/commands';
import type { ChapterExportInfo } from '../api/commands';
import { exportBook as exportOnService, type ExportFormat } from '../api/files';
import { useOfflineMode } from '../session/OfflineMode';
import { useSession } from '../session/SessionContext';
import { LocalStoreClosedError } from './books';
import { useBookOp, useServiceApi } from './path';

export type { ExportFormat };

export function useExportData() {
  const run = useBookOp();
  const api = useServiceApi();
  const { session } = useSession();
  const token = session.accessToken;
  const storeOpen = useOfflineMode().offlineMode.isDatabaseInitialized;
  return useMemo(() => {
    const local = <T,>(read: () => Promise<T>) => (): Promise<T> => (storeOpen ? read() : Promise.reject(new LocalStoreClosedError()));
    return {
      exportInfo: (bookId: string): Promise<ChapterExportInfo[]> =>
        run({ local: local(() => commands.getBookExportInfo(bookId)), service: () => api('GET book/chapters/export-info', { id: bookId }) }),
      exportFile: (bookId: string, format: ExportFormat, chapters: { chapterId: string; version: number }[]): Promise<Blob> =>
        run({
          local: local(async () => new Blob([new Uint8Array(await commands.exportBook(bookId, format, chapters))])),
          service: () => exportOnService(token, bookId, format, chapters),
        }),
    };
  }, [run, api, token, storeOpen]);
}
