import { describe, expect, it } from 'vitest';
import {
  canCreateTag,
  characterError,
  fieldDiffers,
  groupByCategory,
  hasTag,
  importable,
  importSeriesLocation,
  kListSubtitle,
  kTagColors,
  kWorldSubtitle,
  matchesSearch,
  shorten,
  tagSuggestions,
  tagTextTone,
  visibleTags,
} from './rules';

const chars = (n: number, c = 'a') => c.repeat(n);

describe('list subtitles', () => {
  it.each([
    ['world history of 60', chars(60), kWorldSubtitle.full, chars(60)],
    ['world history of 61', chars(61), kWorldSubtitle.full, `${chars(60)}...`],
    ['right-bar history of 51', chars(51), kWorldSubtitle.compact, `${chars(50)}...`],
    ['right-bar history of 50', chars(50), kWorldSubtitle.compact, chars(50)],
    ['spell description of 151', chars(151), kListSubtitle, `${chars(150)}...`],
    ['spell description of 150', chars(150), kListSubtitle, chars(150)],
    ['absent text', null, kListSubtitle, ''],
  ])('%s', (_, text, max, expected) => {
    expect(shorten(text, max)).toBe(expected);
  });
});

describe('filtering', () => {
  it.each([
    ['case does not matter', 'ÉLISE', ['élise'], true],
    ['a substring of the name', 'lis', ['Élise'], true],
    ['the last name also counts', 'marc', ['Élise', 'Marchal'], true],
    ['no match', 'zed', ['Élise', 'Marchal'], false],
    ['an empty search keeps all', '  ', ['x'], true],
  ])('%s', (_, query, names, expected) => {
    expect(matchesSearch(query, ...names)).toBe(expected);
  });

  it('filters by one tag, given as ids or as tag items, and "all" keeps everything', () => {
    expect(hasTag(['t1', 't2'], 't2')).toBe(true);
    expect(hasTag([{ id: 't1' }], 't2')).toBe(false);
    expect(hasTag([], 'all')).toBe(true);
  });

  it('shows at most three tags and counts the rest', () => {
    expect(visibleTags([1, 2, 3, 4, 5])).toEqual({ shown: [1, 2, 3], more: 2 });
    expect(visibleTags([1, 2])).toEqual({ shown: [1, 2], more: 0 });
  });
});

describe('characters', () => {
  it('groups by category in the order none, main, secondary, recurring, without empty groups', () => {
    const list = [
      { name: 'a', category: 'recurring' },
      { name: 'b', category: 'main' },
      { name: 'c', category: 'none' },
      { name: 'd', category: 'main' },
      { name: 'e', category: 'strange' },
    ];
    expect(groupByCategory(list).map((g) => [g.category, g.items.map((c) => c.name)])).toEqual([
      ['none', ['c', 'e']],
      ['main', ['b', 'd']],
      ['recurring', ['a']],
    ]);
  });

  it.each([
    [{ name: 'Élise', category: 'main' }, null],
    [{ name: 'Élise', category: 'none' }, 'characterComponent.errorCategoryRequired'],
    [{ name: 'Élise', category: '' }, 'characterComponent.errorCategoryRequired'],
    [{ name: '  ', category: 'secondary' }, 'characterComponent.errorNameRequired'],
    [{ name: '', category: 'none' }, 'characterComponent.errorNameRequired'],
  ])('%o → %s', (c, expected) => {
    expect(characterError(c)).toBe(expected);
  });
});

describe('tags', () => {
  it.each([
    ['#FFA726', 'dark'],
    ['#3F51B5', 'light'],
    ['#ffffff', 'dark'],
    ['#000000', 'light'],
    ['#51AE84', 'dark'],
    ['#D81B60', 'light'],
    [null, 'dark'],
  ])('%s is drawn with %s text', (color, tone) => {
    expect(tagTextTone(color)).toBe(tone);
  });

  it('offers sixteen distinct colours, the default first', () => {
    expect(new Set(kTagColors).size).toBe(16);
    expect(kTagColors[0]).toBe('#51AE84');
  });

  const tags = [
    { id: 'f', name: 'Feu' },
    { id: 'g', name: 'Glace' },
    { id: 'fe', name: 'Fée' },
  ];
  it.each([
    ['f', [], ['f', 'fe']],
    ['F', ['f'], ['fe']],
    ['ac', [], ['g']],
    ['', [], []],
  ])('typing %j with %j chosen suggests %j', (typed, chosen, ids) => {
    expect(tagSuggestions(tags, chosen as string[], typed).map((t) => t.id)).toEqual(ids);
  });

  it.each([
    ['feu', false],
    [' Glace ', false],
    ['Foudre', true],
    ['', false],
  ])('creating %j is offered: %s', (typed, offered) => {
    expect(canCreateTag(tags, typed)).toBe(offered);
  });
});

describe('series links', () => {
  it.each([
    ['Ancient', 'Ancient', false],
    ['Ancient', 'Ancient times', true],
    ['', null, false],
    [null, 'x', true],
  ])('book %j against series %j: buttons active %s', (book, series, active) => {
    expect(fieldDiffers(book, series)).toBe(active);
  });

  it('offers only the series elements no book element links to', () => {
    expect(importable([{ id: 's1' }, { id: 's2' }, { id: 's3' }], ['s2', null, undefined]).map((s) => s.id)).toEqual(['s1', 's3']);
  });

  it('imports a series location whose children partly fail with the children that succeeded', async () => {
    const calls: string[] = [];
    let n = 0;
    const ops = {
      addSection: async (name: string, link: string) => (calls.push(`section ${name} ${link}`), 'L'),
      addElement: async (_: string, name: string) => {
        calls.push(`element ${name}`);
        if (name === 'Broken') throw new Error('refused');
        return `E${++n}`;
      },
      addSubElement: async (el: string, name: string) => {
        calls.push(`sub ${el} ${name}`);
        if (name === 'Bad') throw new Error('refused');
        return name === 'Empty' ? '' : `S-${name}`;
      },
    };
    const imported = await importSeriesLocation(
      {
        id: 'series-loc',
        name: 'Harbour',
        elements: [
          { name: 'Quay', description: 'Tar', subElements: [{ name: 'Crane' }, { name: 'Bad' }, { name: 'Empty' }] },
          { name: 'Broken', subElements: [{ name: 'Never' }] },
          { name: 'Tavern', subElements: [] },
        ],
      },
      ops,
    );
    expect(imported).toEqual({
      id: 'L',
      name: 'Harbour',
      seriesLocationId: 'series-loc',
      elements: [
        { id: 'E1', name: 'Quay', description: 'Tar', subElements: [{ id: 'S-Crane', name: 'Crane', description: '' }] },
        { id: 'E2', name: 'Tavern', description: '', subElements: [] },
      ],
    });
    expect(calls).not.toContain('sub E1 Never');
    expect(calls.filter((c) => c.startsWith('sub')).length).toBe(3);
  });

  it('fails the import when the section itself cannot be created', async () => {
    const ops = {
      addSection: async () => {
        throw new Error('no');
      },
      addElement: async () => 'E',
      addSubElement: async () => 'S',
    };
    await expect(importSeriesLocation({ id: 's', name: 'x', elements: [] }, ops)).rejects.toThrow('no');
  });
});
