// The export panel's calls: the chapters with their versions, and the file of a chosen format.
// A book read from the local store (offline, or kept only on this machine) is exported by the back
// end itself: the service holds no copy of a local-only book.
import { useMemo } from 'react';
import * as commands from '../api/commands';
import type { ChapterExportInfo } from '../api/commands';
import { exportBook as exportOnService, type ExportFormat } from '../api/files';
import { useSession } from '../session/SessionContext';
import { useBookOp, useServiceApi } from './path';

export type { ExportFormat };

export function useExportData() {
  const run = useBookOp();
  const api = useServiceApi();
  const { session } = useSession();
  const token = session.accessToken;
  return useMemo(
    () => ({
      exportInfo: (bookId: string): Promise<ChapterExportInfo[]> =>
        run({ local: () => commands.getBookExportInfo(bookId), service: () => api('GET book/chapters/export-info', { id: bookId }) }),
      exportFile: (bookId: string, format: ExportFormat, chapters: { chapterId: string; version: number }[]): Promise<Blob> =>
        run({
          local: async () => new Blob([new Uint8Array(await commands.exportBook(bookId, format, chapters))]),
          service: () => exportOnService(token, bookId, format, chapters),
        }),
    }),
    [run, api, token],
  );
}
