// The export panel's rules: which version a chapter starts with, how chapters and versions are
// labelled, and the file name a format is saved under.
import type { ExportFormat } from '../api/files';

export interface ExportChapter {
  chapterId: string;
  title: string;
  chapterOrder: number;
  availableVersions: number[];
}

export const kExportFormats: ExportFormat[] = ['epub', 'pdf', 'docx'];

/** A chapter starts with its last available version (1 when it has none). */
export function defaultVersion(availableVersions: number[]): number {
  return availableVersions.length === 0 ? 1 : Math.max(...availableVersions);
}

/** "3. Title"; the sheet chapter (order -1) by its title alone. */
export function chapterLabel(chapter: Pick<ExportChapter, 'title' | 'chapterOrder'>): string {
  return chapter.chapterOrder === -1 ? chapter.title : `${chapter.chapterOrder}. ${chapter.title}`;
}

const kVersionKeys: Record<number, string> = {
  1: 'chapterVersions.prompt',
  2: 'chapterVersions.draft',
  3: 'chapterVersions.refine',
  4: 'chapterVersions.review',
  5: 'chapterVersions.final',
};

/** A version's label: its name from the translation table, or "V" and the number. */
export function versionLabel(version: number, t: (key: string) => string): string {
  const key = kVersionKeys[version];
  return key ? t(key) : `V${version}`;
}

/**
 * The title, " - " and the subtitle when there is one, then the format's extension. A slash or a
 * backslash in them would be read as a folder and the name cut there: each becomes a hyphen, and
 * control characters go.
 */
export function exportFileName(book: { title: string; subTitle?: string | null }, format: ExportFormat): string {
  const subTitle = book.subTitle?.trim() ?? '';
  const name = `${book.title}${subTitle ? ` - ${subTitle}` : ''}`;
  return `${name.replace(/[/\\]/g, '-').replace(/[\u0000-\u001f\u007f]/g, '')}.${format}`;
}

/** The chapters chosen, each with its chosen version, in the list's order. */
export function exportSelection(
  chapters: ExportChapter[],
  chosen: Record<string, number | undefined>,
): { chapterId: string; version: number }[] {
  return chapters.flatMap((c) => {
    const version = chosen[c.chapterId];
    return version === undefined ? [] : [{ chapterId: c.chapterId, version }];
  });
}
