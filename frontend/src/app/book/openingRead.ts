// The read of a chapter being opened from another one. A click in the chapter list starts it at
// once, so that the answer travels while the frame renders the new route; the route then takes
// that read instead of starting its own. Only the route's next read of that very chapter, version
// and book takes it: any other read (or the route leaving) lets it go unused.
import type { ChapterRead } from '../../data/chapters';
import { kReadAfterSaveMs, saveMark, savesAnswered, type ChapterTarget } from '../../editor/saveState';

export interface OpeningRead {
  next: ChapterRead | null;
  /** Saves started after this one hold newer text than the read (`freshestContent`). */
  mark: number;
}

export type ReadWholeChapter = (chapterId: string, version: number, bookId: string) => Promise<ChapterRead | null>;

/** Reads `target` of `bookId` once a save of it made on leaving it has landed. */
export async function readToOpen(read: ReadWholeChapter, target: ChapterTarget, bookId: string): Promise<OpeningRead> {
  await savesAnswered(target, kReadAfterSaveMs);
  const mark = saveMark();
  return { next: await read(target.chapterId, target.version, bookId), mark };
}

let early: { key: string; reading: Promise<OpeningRead> } | null = null;
const keyOf = (target: ChapterTarget, bookId: string) => `${bookId}\u0000${target.chapterId}\u0000${target.version}`;

/** Starts reading `target` ahead of its route (a later start replaces an earlier one). */
export function readAhead(read: ReadWholeChapter, target: ChapterTarget, bookId: string): void {
  const reading = readToOpen(read, target, bookId);
  // A failure is the route's to report, if it takes this read.
  reading.catch(() => {});
  early = { key: keyOf(target, bookId), reading };
}

/** The read started ahead for `target`, if that is the one started last; none is kept after. */
export function takeReadAhead(target: ChapterTarget, bookId: string): Promise<OpeningRead> | null {
  const taken = early;
  early = null;
  return taken && taken.key === keyOf(target, bookId) ? taken.reading : null;
}

/** Lets go of a read started ahead (the route that would take it is gone). */
export function dropReadAhead(): void {
  early = null;
}
