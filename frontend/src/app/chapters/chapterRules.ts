// The rules of the chapter list: one entry per id, the sheet list apart, the orders offered.
import type { ChapterProps } from '../../api/commands';

export type ChapterEntry = Pick<ChapterProps, 'chapterId' | 'title' | 'chapterOrder'>;

/** The first entry of each id, in the given order. */
export function dropDuplicateChapters<T extends ChapterEntry>(chapters: readonly T[]): T[] {
  const seen = new Set<string>();
  return chapters.filter((c) => (seen.has(c.chapterId) ? false : (seen.add(c.chapterId), true)));
}

/** Sheets (every order below 0) and numbered chapters, each sorted by order. */
export function splitChapters<T extends ChapterEntry>(chapters: readonly T[]): { sheets: T[]; numbered: T[] } {
  const byOrder = (a: T, b: T) => a.chapterOrder - b.chapterOrder;
  return {
    sheets: chapters.filter((c) => c.chapterOrder < 0).sort(byOrder),
    numbered: chapters.filter((c) => c.chapterOrder >= 0).sort(byOrder),
  };
}

/** The order a new numbered chapter starts with: the highest order + 1 (1 for an empty book). */
export function nextChapterOrder(chapters: readonly ChapterEntry[]): number {
  return chapters.reduce((max, c) => Math.max(max, c.chapterOrder), 0) + 1;
}

/** An edited order, moved by `step` and never below 0. */
export function stepOrder(order: number, step: number): number {
  return Math.max(0, order + step);
}

/** The sheet tile is offered only while the book has no sheet. */
export function canAddSheet(chapters: readonly ChapterEntry[]): boolean {
  return !chapters.some((c) => c.chapterOrder < 0);
}

export const kSheetOrder = -1;
