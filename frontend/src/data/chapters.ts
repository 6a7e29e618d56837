// The chapter calls of the screens, each on the data-path rule of the open book.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { ChapterProps } from '../api/commands';
import { useBookOp, useServiceApi } from './path';
import { withStorageNotice } from './storageNotice';

export interface NewChapter {
  bookId: string;
  title: string;
  chapterOrder: number;
}

export function useChapterData() {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      getChapters: (bookId: string): Promise<ChapterProps[]> =>
        run({ local: () => commands.getChapters(bookId), service: () => api('GET book/chapters', { id: bookId }) }),

      getLastChapter: (bookId: string): Promise<ChapterProps | null> =>
        run({ local: () => commands.getLastChapter(bookId).then(withStorageNotice), service: () => api('GET chapter/last-chapter', { bookid: bookId }) }),

      getWholeChapter: (chapterId: string, version: number, bookId: string): Promise<ChapterProps | null> =>
        run<ChapterProps | null>({
          local: () => commands.getWholeChapter(chapterId, version, bookId).then(withStorageNotice),
          service: () => api('GET chapter/whole', { bookid: bookId, id: chapterId, version }),
        }),

      /** Answers the new chapter's id; the mirrored copy gets the same id. */
      addChapter: (chapter: NewChapter): Promise<string> =>
        run({
          local: () => commands.addChapter(chapter),
          service: () => api('POST chapter/add', { bookId: chapter.bookId, chapterOrder: chapter.chapterOrder, title: chapter.title }),
          mirror: { channel: 'add_chapter', data: (id: string) => ({ ...chapter, chapterId: id || undefined }) },
        }),

      updateChapter: (chapterId: string, title: string, chapterOrder: number): Promise<boolean> =>
        run({
          local: () => commands.updateChapter(chapterId, title, chapterOrder),
          service: () => api('POST chapter/update', { chapterId, chapterOrder, title }),
          mirror: { channel: 'update_chapter', data: { chapterId, chapterOrder, title } },
        }),

      removeChapter: (chapterId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.removeChapter(chapterId, bookId, deletedAt),
          service: () => api('DELETE chapter/remove', { bookId, chapterId }),
          mirror: { channel: 'remove_chapter', data: { bookId, chapterId, deletedAt } },
        });
      },
    }),
    [run, api],
  );
}
