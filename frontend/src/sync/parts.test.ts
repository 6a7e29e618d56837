import { describe, expect, it } from 'vitest';
import type { CompleteBook, SyncedBook } from '../api/commands';
import { downloadParts, kPartVersions, kVersionsPerPart, newTexts, uploadParts } from './parts';

const version = (i: number, words: number) => ({
  content_id: `v${i}`,
  chapter_id: `c${Math.floor(i / 3)}`,
  author_id: 'u',
  version: (i % 3) + 2,
  content: JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'mot '.repeat(words) }] }] }),
  words_count: words,
  time_on_it: 0,
  last_update: 100,
});

function book(sizes: number[]): CompleteBook {
  const none = { actSummaries: [], aiGuideLine: [], chapterInfos: [], characterAttributes: [], guideLine: [], incidents: [], issues: [], locations: [], plotPoints: [], worlds: [], worldElements: [], locationElements: [], locationSubElements: [], spells: [], spellTags: [], noteTags: [] };
  return {
    ...none,
    zorvBooks: [{ book_id: 'b1', title: 'Feuilleton' }],
    chapters: sizes.map((_, i) => ({ chapter_id: `c${i}`, book_id: 'b1' })),
    chapterContents: sizes.map((w, i) => version(i, w)),
    characters: [{ character_id: 'ch1', book_id: 'b1' }],
    bookTools: [{ book_id: 'b1' }],
    notes: [{ note_id: 'n1' }],
  } as unknown as CompleteBook;
}

describe('uploadParts', () => {
  it('sends a book that fits as it is', () => {
    const whole = book([10, 10]);
    expect(uploadParts(whole)).toEqual([whole]);
  });

  it('sends a larger book as the book without texts, then its texts in parts each within the bound', () => {
    const limit = 4000;
    // A version larger than a part goes alone.
    const whole = book([200, 300, 100, 2000, 50, 50, 400]);
    const [first, ...rest] = uploadParts(whole, limit);
    expect(first).toEqual({ ...whole, chapterContents: [] });
    expect(rest.length).toBeGreaterThan(1);
    for (const part of rest) {
      expect(part.zorvBooks).toEqual(whole.zorvBooks);
      expect(Object.entries(part).filter(([k, v]) => k !== 'zorvBooks' && k !== 'chapterContents' && (v as unknown[]).length)).toEqual([]);
      if (part.chapterContents.length > 1) expect(JSON.stringify(part).length).toBeLessThanOrEqual(limit);
      expect(newTexts(part)).toEqual(Object.fromEntries(part.chapterContents.map((c) => [c.content_id, null])));
    }
    expect(rest.flatMap((p) => p.chapterContents)).toEqual(whole.chapterContents);
    expect(rest.some((p) => p.chapterContents.length === 1 && p.chapterContents[0].content_id === 'v3')).toBe(true);
  });
});

describe('downloadParts', () => {
  const summary = (versions: number): SyncedBook => ({
    id: 'b1',
    title: 'Feuilleton',
    lastUpdate: 1,
    chapters: Array.from({ length: Math.ceil(versions / 3) }, (_, c) => ({
      id: `c${c}`,
      name: `Chapitre ${c}`,
      lastUpdate: 1,
      contents: Array.from({ length: Math.min(3, versions - c * 3) }, (_, k) => ({ id: `v${c * 3 + k}`, lastUpdate: 1, version: k + 2, digest: 'd' })),
    })),
    characters: [{ id: 'ch1', name: 'Alma', lastUpdate: 1, attributes: [{ id: 'a1', name: 'x', lastUpdate: 1 }] }],
    locations: [],
    worlds: [],
    incidents: [],
    plotPoints: [],
    issues: [],
    actSummaries: [],
    bookTools: { lastUpdate: 1, charactersEnabled: true, worldsEnabled: true, locationsEnabled: true, spellsEnabled: true, notesEnabled: true },
    spells: [],
    spellTags: [],
    notes: [{ id: 'n1', lastUpdate: 1, name: 'Carnet', digest: 'd' }],
    noteTags: [],
  }) as unknown as SyncedBook;

  it('brings a book of a few versions whole', () => {
    expect(downloadParts(summary(kPartVersions))).toBeNull();
    expect(downloadParts(undefined)).toBeNull();
  });

  it('asks for every row of a long book, its texts a batch at a time, each once', () => {
    const parts = downloadParts(summary(1001))!;
    expect(parts.length).toBe(1 + Math.ceil(1001 / kVersionsPerPart));
    const [first, ...texts] = parts;
    expect(first.chapterContents).toEqual([]);
    expect(first.chapters.length).toBe(334);
    expect(first.characters).toEqual(['ch1']);
    expect(first.characterAttributes).toEqual(['a1']);
    expect(first.notes).toEqual(['n1']);
    expect(first.bookTools).toBe(true);
    for (const p of texts) {
      expect(p.id).toBe('b1');
      expect(p.chapterContents.length).toBeLessThanOrEqual(kVersionsPerPart);
      expect(p.chapters).toEqual([]);
    }
    const ids = texts.flatMap((p) => p.chapterContents);
    expect(new Set(ids).size).toBe(1001);
  });
});
