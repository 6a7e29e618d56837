// A book too large for one request goes to the service, and comes back, in parts: the book with its
// rows but for its chapter texts, then its chapter texts a batch at a time (received as a refresh
// receives them). Each part stays far
// under what the service takes in one request, so a book's size is bounded by the writer's quota
// alone. A book small enough goes whole, as it always did.
import type { BookSyncCompare, CompleteBook, SyncedBook } from '../api/commands';
import { compareBooks } from './compare';
import { bookCompare } from './readBack';

/** The most of a book's JSON text one upload holds (the service takes at most 64 MiB at once). */
export const kPartChars = 8 * 1024 * 1024;
/**
 * A book with more chapter versions than this comes down in parts, at most this many versions a
 * part. Every step of taking an answer in (the page's decoding and parsing, the back end's save on
 * the window's own thread) grows with the answer: a whole book of a few versions stays short.
 */
export const kPartVersions = 16;
export const kVersionsPerPart = 100;
/** About how much text one part of a download brings, so that no step of it stops the window's frames. */
export const kPartTextChars = 1024 * 1024;
/** The versions of the first part of texts, before their size is known. */
export const kFirstTextPart = 4;

/** The book's first upload, then the parts of its chapter texts that follow it. */
export function uploadParts(whole: CompleteBook, limit = kPartChars): CompleteBook[] {
  const size = (v: unknown) => JSON.stringify(v).length;
  if (size(whole) <= limit) return [whole];
  const empty = Object.fromEntries(Object.keys(whole).map((k) => [k, []])) as unknown as CompleteBook;
  // The book row names the book each part is for.
  const part = (contents: CompleteBook['chapterContents']): CompleteBook => ({ ...empty, zorvBooks: whole.zorvBooks, chapterContents: contents });
  const parts: CompleteBook[] = [{ ...whole, chapterContents: [] }];
  let batch: CompleteBook['chapterContents'] = [];
  let room = limit - size(part([]));
  for (const content of whole.chapterContents) {
    const n = size(content) + 1;
    // A version larger than a part goes alone (the service bounds one version by itself).
    if (batch.length && n > room) {
      parts.push(part(batch));
      batch = [];
      room = limit - size(part([]));
    }
    batch.push(content);
    room -= n;
  }
  if (batch.length) parts.push(part(batch));
  return parts;
}

/** The bases the parts after the first go with: none, every text new to the service. */
export function newTexts(part: CompleteBook): Record<string, null> {
  return Object.fromEntries(part.chapterContents.map((c) => [c.content_id, null]));
}

const kNoRows: Omit<SyncedBook, 'id' | 'title' | 'lastUpdate'> = {
  chapters: [], characters: [], locations: [], worlds: [], incidents: [], plotPoints: [], issues: [], actSummaries: [],
  spells: [], spellTags: [], notes: [], noteTags: [],
};

/**
 * What to ask the service for, part by part, to bring down the book its summary describes: null
 * when the book comes whole; else the book with every row but its chapter texts, then the texts.
 */
export function downloadParts(summary: SyncedBook | undefined): BookSyncCompare[] | null {
  if (!summary) return null;
  const versions = summary.chapters.reduce((n, c) => n + c.contents.length, 0);
  if (versions <= kPartVersions) return null;
  const all = compareBooks(summary, { id: summary.id, title: '', lastUpdate: 0, ...kNoRows });
  if (!all) return null;
  const ids = all.chapterContents;
  const parts: BookSyncCompare[] = [{ ...all, chapterContents: [] }];
  for (let i = 0; i < ids.length; i += kVersionsPerPart) parts.push(bookCompare(summary.id, { chapterContents: ids.slice(i, i + kVersionsPerPart) }));
  return parts;
}

/** How many versions the next part asks for, from what the last one brought (`count` versions, `chars` of text). */
export function nextPartSize(count: number, chars: number): number {
  return Math.max(1, Math.min(kVersionsPerPart, Math.floor((count * kPartTextChars) / Math.max(1, chars))));
}

/** The length of the texts of one answer, as JSON (the service sends a text as a document). */
function textChars(rows: unknown): number {
  const contents = (rows as Partial<CompleteBook> | null)?.chapterContents;
  if (!Array.isArray(contents)) return 0;
  return contents.reduce((n, c) => n + (typeof c?.content === 'string' ? c.content.length : (JSON.stringify(c?.content ?? null)?.length ?? 0)), 0);
}

/** Lets the page draw between two parts (a task of its own, not a microtask). */
const pause = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Brings a long book down part by part (`parts` from `downloadParts`): `ask` gets the rows a
 * comparison record lists from the service, `save` stores the first part (the book without its
 * texts) and `receive` each part of texts. Each part of texts is sized from the texts the one
 * before brought. Answers the first part's rows. A failure of any step rejects, and nothing after
 * it is asked.
 */
export async function downloadInParts<R>(
  [first, ...texts]: BookSyncCompare[],
  ask: (listed: BookSyncCompare) => Promise<R>,
  save: (rows: R) => Promise<unknown>,
  receive: (rows: R) => Promise<unknown>,
): Promise<R> {
  const whole = await ask(first);
  await save(whole);
  const ids = texts.flatMap((p) => p.chapterContents);
  for (let at = 0, count = Math.min(kFirstTextPart, kVersionsPerPart); at < ids.length; ) {
    await pause();
    const listed = ids.slice(at, at + count);
    const rows = await ask(bookCompare(first.id, { chapterContents: listed }));
    await pause();
    await receive(rows);
    at += listed.length;
    count = nextPartSize(listed.length, textChars(rows));
  }
  return whole;
}
