// The chapter and note texts stored here by something other than the screen's own call: a refresh
// or a download storing the service's records, the mirror queue landing an online save or a
// read-back. The window's engine and its mirror queue both run their commands through
// `callStoringTexts`, so an open chapter hears of every one of them (data/chapters.ts measures its
// drafts again, and the editor shows a newer text where nothing typed is unsaved), and so does an
// open note. The
// deletions a refresh applies are heard the same way, before and after: an open chapter whose row
// goes first stores what the writer typed in it, so that the deletion keeps that as a copy.
import { callCommand, type CommandArgs } from '../api/callCommand';

export interface StoredText {
  chapterId: string;
  version: number;
}

const listeners = new Set<(texts: StoredText[]) => void>();

/** Calls `listener` with the chapter versions each time a command stored texts of them; answers the unsubscribe. */
export function onChapterTextsStored(listener: (texts: StoredText[]) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const noteListeners = new Set<(noteIds: string[]) => void>();

/** Calls `listener` with the notes' ids each time a command stored texts of them; answers the unsubscribe. */
export function onNoteTextsStored(listener: (noteIds: string[]) => void): () => void {
  noteListeners.add(listener);
  return () => noteListeners.delete(listener);
}

type Row = { chapter_id?: unknown; version?: unknown; note_id?: unknown };

/** The notes the command `channel` stores a text of when given `data` (none for most). */
export function noteTextsOf(channel: string, data: unknown): string[] {
  if (!data || typeof data !== 'object') return [];
  if (!['sync_book_to_client', 'sync_save_book', 'sync_series_to_client', 'sync_save_series'].includes(channel)) return [];
  const rows = (data as { notes?: unknown }).notes;
  return Array.isArray(rows) ? (rows as Row[]).flatMap((r) => (r && typeof r.note_id === 'string' ? [r.note_id] : [])) : [];
}

/** The chapter versions the command `channel` stores a text of when given `data` (none for most). */
export function chapterTextsOf(channel: string, data: unknown): StoredText[] {
  if (!data || typeof data !== 'object') return [];
  if (channel === 'save_chapter_content') {
    const { chapterId, version } = data as { chapterId?: unknown; version?: unknown };
    return typeof chapterId === 'string' && Number.isInteger(version) ? [{ chapterId, version: version as number }] : [];
  }
  if (channel === 'sync_book_to_client' || channel === 'sync_save_book') {
    const rows = (data as { chapterContents?: unknown }).chapterContents;
    if (!Array.isArray(rows)) return [];
    return (rows as Row[]).flatMap((r) =>
      r && typeof r.chapter_id === 'string' && Number.isInteger(r.version) ? [{ chapterId: r.chapter_id, version: r.version as number }] : [],
    );
  }
  return [];
}

/** The chapters and books a batch of received deletion records removes. */
export interface GoneRows {
  chapters: string[];
  books: string[];
}

const arriving = new Set<(gone: GoneRows) => Promise<unknown>>();
const applied = new Set<(gone: GoneRows, answer: unknown) => void>();

/**
 * Calls `listener` before received deletion records remove chapters or books here (the batch
 * waits for it, a few seconds at most), and `after` once they did, with the applier's answer
 * (the copies it kept). Answers the unsubscribe.
 */
export function onDeletionsApplied(before: (gone: GoneRows) => Promise<unknown>, after: (gone: GoneRows, answer: unknown) => void): () => void {
  arriving.add(before);
  applied.add(after);
  return () => {
    arriving.delete(before);
    applied.delete(after);
  };
}

/** How long a batch of deletions waits for what its listeners store first. */
const kBeforeDeletionsMs = 10000;

export function goneRowsOf(channel: string, args?: CommandArgs): GoneRows {
  const gone: GoneRows = { chapters: [], books: [] };
  const records = channel === 'apply_book_tombstones' ? (args as { tombstones?: unknown } | undefined)?.tombstones : null;
  if (!Array.isArray(records)) return gone;
  for (const r of records as { table_name?: unknown; entity_id?: unknown }[]) {
    if (!r || typeof r.entity_id !== 'string') continue;
    if (r.table_name === 'book_chapters') gone.chapters.push(r.entity_id);
    else if (r.table_name === 'zorv_books') gone.books.push(r.entity_id);
  }
  return gone;
}

async function applyingDeletions(channel: string, args: CommandArgs | undefined, gone: GoneRows): Promise<unknown> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const first = Promise.all([...arriving].map((l) => l(gone).catch((e: unknown) => console.error('before deletions:', e))));
  await Promise.race([first, new Promise((r) => (timer = setTimeout(r, kBeforeDeletionsMs)))]);
  clearTimeout(timer);
  const answer = await callCommand(channel, args);
  applied.forEach((l) => l(gone, answer));
  return answer;
}

// The chapters and books received deletion records removed in this window's life: a save of one
// refused by the service (the writer left it meanwhile) is then known to be kept as a copy.
const goneChapters = new Set<string>();
const goneBooks = new Set<string>();

/** Whether received deletion records removed the chapter or its book here. */
export function deletedElsewhere(chapterId: string, bookId: string): boolean {
  return goneChapters.has(chapterId) || goneBooks.has(bookId);
}

function noteGone(gone: GoneRows): void {
  gone.chapters.forEach((id) => goneChapters.add(id));
  gone.books.forEach((id) => goneBooks.add(id));
}

/**
 * Runs the command `channel` with `args`; once it resolved, the listeners hear of the chapter
 * texts it stored (and of the chapters and books it deleted, before and after). Answers the
 * command's answer.
 */
export function callStoringTexts(channel: string, args?: CommandArgs): Promise<unknown> {
  const gone = goneRowsOf(channel, args);
  if (gone.chapters.length || gone.books.length) {
    const run = applied.size ? applyingDeletions(channel, args, gone) : callCommand(channel, args);
    return run.then((answer) => {
      noteGone(gone);
      return answer;
    });
  }
  const run = callCommand(channel, args);
  void run.then(
    () => {
      const texts = listeners.size ? chapterTextsOf(channel, args?.data) : [];
      if (texts.length) listeners.forEach((l) => l(texts));
      const notes = noteListeners.size ? noteTextsOf(channel, args?.data) : [];
      if (notes.length) noteListeners.forEach((l) => l(notes));
    },
    () => {},
  );
  return run;
}
