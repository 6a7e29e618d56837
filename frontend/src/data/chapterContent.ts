// The chapter editor's calls: saving a version's document, the companion (previous) version and
// the corrector. Saving and the companion follow the open book's data path; the corrector exists
// only on the service.
import { useMemo, useRef } from 'react';
import { callApi } from '../api/endpoints';
import { callCommand } from '../api/callCommand';
import * as commands from '../api/commands';
import type { ChapterContent } from '../api/commands';
import type { CorrectorAnswer } from '../api/service/types';
import { useSession } from '../session/SessionContext';
import { chapterSaveOp, type ChapterSave } from './editOps';
import { serviceOnly, useBookOp, useServiceApi } from './path';

export type { ChapterSave } from './editOps';

export function useChapterContentData() {
  const run = useBookOp();
  const api = useServiceApi();
  const { session } = useSession();
  const token = useRef(session.accessToken);
  token.current = session.accessToken;
  return useMemo(
    () => ({
      // Sent without a language: the client's default applies.
      saveChapterContent: (save: ChapterSave): Promise<boolean> =>
        run(chapterSaveOp(save, { invoke: callCommand, send: (key, input) => callApi(key, input, { token: token.current }) })),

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
