// The chapter calls of the screens, each on the data-path rule of the open book.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { ChapterContent, ChapterProps } from '../api/commands';
import { callCommand } from '../api/callCommand';
import { useTellCopies } from '../sync/SyncContext';
import { chapterDrafts } from './chapterDrafts';
import { chapterRemoveOp, unsentOtherThan, type OpApi } from './editOps';
import { localOnly, useBookOp, useServiceApi } from './path';
import { ApiError } from '../api/client';
import { useRefreshBooks } from '../sync/SyncContext';
import { onChapterTextsStored, onDeletionsApplied, type GoneRows } from '../sync/textsStored';
import { withStorageNotice } from './storageNotice';

/**
 * A chapter as read; `unsaved` is the draft of its version that this computer keeps (document
 * text), `keptCopy` the title of the conflict copy that now holds the stored text the draft was
 * not typed on.
 */
export type ChapterRead = ChapterProps & { chapterContent?: (ChapterContent & { unsaved?: string; keptCopy?: string }) | null };

// The five versions a chapter's text has (prompt, draft, refine, review, final).
export const kChapterVersions = [1, 2, 3, 4, 5];

// The lists of a book's chapters hear of each conflict copy kept under a draft: the copy is a new
// chapter of this computer the list was read without.
const copyKept = new Set<(bookId: string) => void>();
const tellCopyKept = (bookId: string) => copyKept.forEach((l) => l(bookId));

/**
 * A chapter of the book could not be opened (deleted elsewhere): its lists are read again, after
 * a refresh that applies the deletion here too.
 */
export function chapterListStale(bookId: string): void {
  tellCopyKept(bookId);
}

/** Calls `listener` with the book's id each time a conflict copy of one of its chapters was kept here (or its list may be stale); answers the unsubscribe. */
export function onCopyKept(listener: (bookId: string) => void): () => void {
  copyKept.add(listener);
  return () => copyKept.delete(listener);
}

const textOf = (text: unknown) => (typeof text === 'string' ? text : text == null ? '' : JSON.stringify(text));

// Read from the service, a version may lack this computer's own text of it, saved here (offline,
// or while the service did not answer) and not sent yet: that text opens, as the local read opens
// it, unless the service's text is one this window read or saved after it. The refresh sends it.
export async function unsentFirst(answer: ChapterProps | null, bookId: string): Promise<ChapterProps | null> {
  const content = answer?.chapterContent;
  if (!answer || !content) return answer;
  const target = { chapterId: answer.chapterId, version: content.version };
  const read = textOf(content.content);
  if (!(await unsentOtherThan(callCommand, target, read).catch(() => false))) return answer;
  const here = await localOnly(() => commands.getWholeChapter(target.chapterId, target.version, bookId)).catch(() => null);
  const mine = here?.chapterContent;
  if (!mine || mine.version !== target.version || chapterDrafts.cameAfter(target, read, textOf(mine.content))) return answer;
  return { ...answer, chapterContent: { ...content, content: textOf(mine.content), wordsCount: mine.wordsCount } };
}

// Wherever the chapter was read, its version's unsaved text comes from this computer's drafts,
// measured against the text read: read from the service, it may be newer than what this computer
// stores until its refresh lands.
async function withUnsaved(answer: ChapterProps | null, bookId: string): Promise<ChapterRead | null> {
  const content = answer?.chapterContent;
  if (!answer || !content) return answer;
  const read = textOf(content.content);
  const target = { chapterId: answer.chapterId, version: content.version };
  chapterDrafts.standsOn(target, read);
  const { draft, copy } = await chapterDrafts.bringBack(target, read);
  if (draft === null) return answer;
  if (copy) tellCopyKept(bookId);
  return { ...answer, chapterContent: { ...content, unsaved: draft, ...(copy ? { keptCopy: copy } : {}) } };
}

/**
 * Follows the texts of `chapterId` stored here while it is open (by a refresh, a download, the
 * mirror queue or a read-back): when one lands under a draft of it that was typed on another
 * text, both are kept (`told` gets the copy's title, once); `landed`, when given, gets each text
 * stored while it `wants` them. Answers the unsubscribe.
 */
export function followStoredTexts(
  chapterId: string,
  bookId: string,
  told: (copy: string) => void,
  landed?: { wants: () => boolean; text: (version: number, text: string) => void },
): () => void {
  const readStored = (version: number) =>
    localOnly(() => commands.getWholeChapter(chapterId, version, bookId)).then((a) => {
      const text: unknown = a?.chapterContent?.content;
      return typeof text === 'string' ? text : text == null ? null : JSON.stringify(text);
    });
  return onChapterTextsStored((texts) => {
    const versions = texts.filter((t) => t.chapterId === chapterId).map((t) => t.version);
    if (versions.length === 0) return;
    if (landed?.wants()) for (const v of versions) void readStored(v).then((text) => text !== null && landed.text(v, text), () => {});
    void chapterDrafts.recheck(chapterId, readStored, versions).then((copies) => {
      new Set(copies).forEach(told);
      if (copies.length) tellCopyKept(bookId);
    });
  });
}

/**
 * Follows another machine's deletions applied here while `chapterId` of `bookId` is open (a
 * refresh): `before` runs before the chapter's row (or its book's) goes, and is waited for;
 * `after` once it went, with the copies the deletion kept (`keptCopies` of the applier's answer).
 * The book's chapter lists are read again. Answers the unsubscribe.
 */
export function followDeletions(
  chapterId: string,
  bookId: string,
  before: (bookGone: boolean) => Promise<unknown>,
  after: (bookGone: boolean, kept: { kind: string; name: string }[]) => void,
): () => void {
  const hit = (gone: GoneRows) => (gone.books.includes(bookId) ? 'book' : gone.chapters.includes(chapterId) ? 'chapter' : null);
  return onDeletionsApplied(
    async (gone) => {
      const what = hit(gone);
      if (what) await before(what === 'book');
    },
    (gone, answer) => {
      const what = hit(gone);
      // Another chapter gone (one the writer just left, kept as a copy): the lists are read again.
      if (!what) {
        if (gone.chapters.length) tellCopyKept(bookId);
        return;
      }
      const listed = (answer as { keptCopies?: unknown } | null)?.keptCopies;
      after(what === 'book', Array.isArray(listed) ? (listed as { kind: string; name: string }[]) : []);
      if (what === 'chapter') tellCopyKept(bookId);
    },
  );
}

/**
 * After a save the service refused (not one that never reached it): one refresh of the books,
 * which applies another machine's deletions, the open chapter's among them (its followers keep
 * its text and leave it). Bounded: the writer hears of the refusal soon in any case.
 */
export function useRefusedSaveCheck(): (error: unknown) => Promise<void> {
  const refresh = useRefreshBooks();
  return useMemo(
    () => async (error: unknown) => {
      if (error !== undefined && !(error instanceof ApiError)) return;
      let timer: ReturnType<typeof setTimeout> | undefined;
      await Promise.race([refresh().catch(() => {}), new Promise((r) => (timer = setTimeout(r, kRefusedSaveCheckMs)))]);
      clearTimeout(timer);
    },
    [refresh],
  );
}
const kRefusedSaveCheckMs = 15000;

export interface NewChapter {
  bookId: string;
  title: string;
  chapterOrder: number;
}

export function useChapterData() {
  const run = useBookOp();
  const api = useServiceApi();
  const tell = useTellCopies();
  return useMemo(
    () => ({
      getChapters: (bookId: string): Promise<ChapterProps[]> =>
        run({ local: () => commands.getChapters(bookId), service: () => api('GET book/chapters', { id: bookId }) }),

      getLastChapter: (bookId: string): Promise<ChapterRead | null> =>
        run<ChapterProps | null>({ local: () => commands.getLastChapter(bookId).then(withStorageNotice), service: () => api('GET chapter/last-chapter', { bookid: bookId }).then((a) => unsentFirst(a, bookId)) }).then((a) => withUnsaved(a, bookId)),

      getWholeChapter: (chapterId: string, version: number, bookId: string): Promise<ChapterRead | null> =>
        run<ChapterProps | null>({
          local: () => commands.getWholeChapter(chapterId, version, bookId).then(withStorageNotice),
          service: () => api('GET chapter/whole', { bookid: bookId, id: chapterId, version }).then((a) => unsentFirst(a, bookId)),
        }).then((a) => withUnsaved(a, bookId)),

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

      /** A removed chapter's drafts go with it, wherever the book is kept. */
      removeChapter: async (chapterId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        const read = chapterDrafts.textsRead(chapterId);
        const removed = await run<boolean>(chapterRemoveOp(chapterId, bookId, deletedAt, { api: api as OpApi, invoke: callCommand, tell, read }));
        if (removed) for (const version of kChapterVersions) void chapterDrafts.drop({ chapterId, version });
        return removed;
      },
    }),
    [run, api, tell],
  );
}
