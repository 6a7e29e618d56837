import { describe, expect, it } from 'vitest';
import { chapterLabel, defaultVersion, exportFileName, exportSelection, versionLabel } from './exportRules';

describe('export file name', () => {
  it.each([
    [{ title: 'Le Puits', subTitle: '' }, 'pdf', 'Le Puits.pdf'],
    [{ title: 'Le Puits', subTitle: null }, 'pdf', 'Le Puits.pdf'],
    [{ title: 'Le Puits', subTitle: '   ' }, 'docx', 'Le Puits.docx'],
    [{ title: 'Le Puits', subTitle: 'Tome 1' }, 'epub', 'Le Puits - Tome 1.epub'],
    [{ title: 'Carnet', subTitle: 'Île/2' }, 'pdf', 'Carnet - Île-2.pdf'],
    [{ title: 'A\\B/C', subTitle: 'x\ny' }, 'docx', 'A-B-C - xy.docx'],
  ] as const)('%j as %s', (book, format, name) => expect(exportFileName(book, format)).toBe(name));
});

describe('chapter versions', () => {
  it.each([
    [[2, 3], 3],
    [[3, 1, 2], 3],
    [[5], 5],
    [[], 1],
  ])('available %j start at %i', (available, version) => expect(defaultVersion(available)).toBe(version));

  it('labels versions by name, an unknown one as V and its number', () => {
    const t = (k: string) => `«${k}»`;
    expect([1, 3, 5, 7].map((v) => versionLabel(v, t))).toEqual(['«chapterVersions.prompt»', '«chapterVersions.refine»', '«chapterVersions.final»', 'V7']);
  });

  it('lists the sheet chapter by its title alone', () => {
    expect(chapterLabel({ title: 'Feuille', chapterOrder: -1 })).toBe('Feuille');
    expect(chapterLabel({ title: 'Aube', chapterOrder: 2 })).toBe('2. Aube');
  });

  it('sends the chosen chapters in list order, each with its version', () => {
    const chapters = ['a', 'b', 'c'].map((id, i) => ({ chapterId: id, title: id, chapterOrder: i, availableVersions: [2, 3] }));
    expect(exportSelection(chapters, { c: 2, a: 3 })).toEqual([
      { chapterId: 'a', version: 3 },
      { chapterId: 'c', version: 2 },
    ]);
  });
});
