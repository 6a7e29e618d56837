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
/** A book with more chapter versions than this comes down in parts, this many versions a part. */
export const kPartVersions = 400;
export const kVersionsPerPart = 100;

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
