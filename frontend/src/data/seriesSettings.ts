// The series settings dialog's calls, on the series' data-path rule: basic information, its books
// and their order, deleting it. The update answers true locally and {success: true} from the
// service; each side's answer is read in its own form.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { SeriesBookItem, SeriesDetail } from '../api/commands';
import { useSeriesOp, useServiceApi } from './path';

export function useSeriesSettingsData(seriesId: string) {
  const run = useSeriesOp(seriesId);
  const api = useServiceApi();
  return useMemo(
    () => ({
      getDetail: (): Promise<SeriesDetail> =>
        run({ local: () => commands.getSeriesDetail(seriesId), service: () => api('GET series/detail', { seriesid: seriesId }) }),

      /** True when the series was saved. */
      update: (name: string, description: string): Promise<boolean> => {
        const body = { seriesId, name, description };
        return run({
          local: async () => (await commands.updateSeries(body)) === true,
          service: async () => {
            const answer: unknown = await api('PUT series/update', body);
            return typeof answer === 'object' && answer !== null && (answer as { success?: unknown }).success === true;
          },
          mirror: { channel: 'update_series', data: body },
        });
      },

      getBooks: (): Promise<SeriesBookItem[]> =>
        run({ local: () => commands.getSeriesBooks(seriesId), service: () => api('GET series/book/list', { seriesid: seriesId }) }),

      addBook: (bookId: string): Promise<boolean> =>
        run({ local: () => commands.addBookToSeries(seriesId, bookId), service: () => api('POST series/book/add', { seriesId, bookId }) }),

      removeBook: (bookId: string): Promise<boolean> =>
        run({
          local: () => commands.removeBookFromSeries(seriesId, bookId, nowSeconds()),
          service: () => api('DELETE series/book/remove', { seriesId, bookId }),
        }),

      reorder: (books: { bookId: string; order: number }[]): Promise<boolean> =>
        run({
          local: () => commands.reorderSeriesBooks(seriesId, books.map((b) => b.bookId)),
          service: () => api('PUT series/book/reorder', { seriesId, booksOrder: books }),
        }),

      remove: (): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteSeries(seriesId, deletedAt),
          service: () => api('DELETE series/delete', { seriesId }),
          mirror: { channel: 'delete_series', data: { seriesId, deletedAt } },
        });
      },
    }),
    [run, api, seriesId],
  );
}
