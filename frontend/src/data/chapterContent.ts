// The chapter editor's calls: saving a version's document, the companion (previous) version and
// the corrector. Saving and the companion follow the open book's data path; the corrector exists
// only on the service.
import { useMemo, useRef } from 'react';
import { callApi } from '../api/endpoints';
import * as commands from '../api/commands';
import type { ChapterContent, SaveChapterContentData } from '../api/commands';
import type { CorrectorAnswer } from '../api/service/types';
import { useSession } from '../session/SessionContext';
import { serviceOnly, useBookOp, useServiceApi } from './path';

export interface ChapterSave {
  chapterId: string;
  version: number;
  /** The document object (stored as its JSON text). */
  content: unknown;
  /** The characters count of the document's plain text. */
  totalWordCount: number;
  /** Active writing seconds since the last save; the service keeps them. */
  currentTime: number;
}

export function useChapterContentData() {
  const run = useBookOp();
  const api = useServiceApi();
  const { session } = useSession();
  const token = useRef(session.accessToken);
  token.current = session.accessToken;
  return useMemo(
    () => ({
      saveChapterContent: (save: ChapterSave): Promise<boolean> => {
        const { chapterId, version, content, totalWordCount, currentTime } = save;
        const online = { chapterId, version, content, totalWordCount, currentTime };
        return run<boolean>({
          local: () => commands.saveChapterContent({ chapterId, version, content, totalWordCount, contentId: '' } as SaveChapterContentData),
          // Sent without a language: the client's default applies.
          service: () => callApi('POST chapter/content', online, { token: token.current }),
          // The service now holds exactly this text: the local copy records it as exchanged.
          mirror: { channel: 'save_chapter_content', data: { ...online, synced: true } },
        });
      },

      /** The stored version below `version` ({content: ""} when there is none). */
      getCompanion: (bookId: string, chapterId: string, version: number): Promise<ChapterContent | null> =>
        run<ChapterContent | null>({
          local: () => commands.getCompanionContent(chapterId, version),
          service: () => api('GET chapter/content/companion', { bookid: bookId, chapterid: chapterId, version }),
        }),

      checkText: (text: string): Promise<CorrectorAnswer> => serviceOnly(() => api('POST corrector/check', { text })),
    }),
    [run, api],
  );
}
