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
import { useTellCopies } from '../sync/SyncContext';
import { chapterDrafts } from './chapterDrafts';
import { chapterSaveOp, metTypedOn, type ChapterSave } from './editOps';
import { serviceOnly, useBookOp, useServiceApi } from './path';

export type { ChapterSave } from './editOps';

// The latest texts of each version of the open chapter this window sent: a save answered late
// is one the next save was typed over.
const sending = new Map<string, string[]>();
const kSavesKept = 3;

export function useChapterContentData() {
  const run = useBookOp();
  const api = useServiceApi();
  const { session } = useSession();
  const tell = useTellCopies();
  const token = useRef(session.accessToken);
  token.current = session.accessToken;
  return useMemo(
    () => ({
      // Sent without a language: the client's default applies.
      saveChapterContent: (save: ChapterSave): Promise<boolean> => {
        // Typed on the text the window read or last saved; the saves still on their way were
        // typed over it too.
        const target = { chapterId: save.chapterId, version: save.version };
        const key = `${save.chapterId}\u0000${save.version}`;
        const read = chapterDrafts.typedOn(target);
        const saved = (sending.get(key) ?? []).filter((text) => text !== read);
        // Only the open chapter's are kept.
        for (const k of sending.keys()) if (!k.startsWith(`${save.chapterId}\u0000`)) sending.delete(k);
        sending.set(key, [...saved, JSON.stringify(save.content)].slice(-kSavesKept));
        const send = (k: string, input: unknown) => callApi(k as never, input as never, { token: token.current });
        return run(chapterSaveOp({ ...save, read, saved }, { invoke: callCommand, send, tell })).then((a) => (metTypedOn(a) ? true : a));
      },

      /** The stored version below `version` ({content: ""} when there is none). */
      getCompanion: (bookId: string, chapterId: string, version: number): Promise<ChapterContent | null> =>
        run<ChapterContent | null>({
          local: () => commands.getCompanionContent(chapterId, version),
          service: () => api('GET chapter/content/companion', { bookid: bookId, chapterid: chapterId, version }),
        }),

      checkText: (text: string): Promise<CorrectorAnswer> => serviceOnly(() => api('POST corrector/check', { text })),
    }),
    [run, api, tell],
  );
}
