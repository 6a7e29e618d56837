import { describe, expect, test } from 'vitest';
import { applyStoryPreset, choicesForLevel, narrativeTypes, offeredWith, storyPresets, type LevelledList } from './assistantChoices';

describe('choices a writing level offers', () => {
  const cases: { level: string | number | null; which: LevelledList; values: number[] }[] = [
    { level: '1', which: 'narrative', values: [0, 1, 3] },
    { level: '1', which: 'dialogue', values: [0, 1, 2] },
    { level: '1', which: 'theme', values: [0, 3, 10, 13, 17, 20] },
    { level: '2', which: 'narrative', values: [0, 1, 2, 3, 4] },
    { level: 2, which: 'dialogue', values: [0, 1, 2, 3] },
    { level: '2', which: 'theme', values: [0, 1, 3, 5, 9, 10, 12, 13, 14, 17, 19, 20] },
    { level: '3', which: 'narrative', values: [0, 1, 2, 3, 4, 5, 6] },
    { level: '3', which: 'dialogue', values: [0, 1, 2, 3, 4] },
    { level: null, which: 'theme', values: Array.from({ length: 21 }, (_, i) => i) },
  ];
  test.each(cases)('level $level, $which list', ({ level, which, values }) => {
    expect(choicesForLevel(which, level).map((c) => c.value)).toEqual(values);
  });
});

describe('short-story presets', () => {
  const base = { tone: 'mine', atmosphere: 'mine', verbTense: 1, narrativeType: 1, dialogueType: 1, words: 500 };

  test('theme 7 fills tense 5, narrative 5 and dialogue 4, also where the level does not offer them', () => {
    const next = applyStoryPreset(base, 7);
    expect(next).toMatchObject({ verbTense: 5, narrativeType: 5, dialogueType: 4, words: 500 });
    expect(next.tone).toBe(storyPresets[7].tone);
    const beginner = choicesForLevel('narrative', '1');
    expect(beginner.some((c) => c.value === 5)).toBe(false);
    const shown = offeredWith(beginner, next.narrativeType, narrativeTypes);
    expect(shown.map((c) => c.value)).toEqual([0, 1, 3, 5]);
  });

  test('the placeholder or an unknown theme leaves the settings as they were', () => {
    expect(applyStoryPreset(base, 0)).toBe(base);
    expect(applyStoryPreset(base, 21)).toBe(base);
  });

  test('every theme has a preset whose values exist in their lists', () => {
    for (let theme = 1; theme <= 20; theme++) {
      const p = storyPresets[theme];
      expect(p.verbTense).toBeGreaterThan(0);
      expect(p.verbTense).toBeLessThanOrEqual(20);
      expect(p.narrativeType).toBeLessThanOrEqual(6);
      expect(p.dialogueType).toBeLessThanOrEqual(4);
    }
  });
});
