import { describe, expect, it } from 'vitest';
import { kEditorDefaults, mergeEditorSettings } from '../i18n/editorSettings';
import { appliedLineHeight, bodySizeRem, indentIsDisabled, pageMaxWidth, pageTheme, pageVariables } from './pageStyle';

describe('the page from the display preferences', () => {
  it.each<[number, string]>([
    [600, '36rem'], [625, '36rem'], [626, '42rem'], [650, '42rem'], [700, '48rem'], [768, '56rem'], [800, '64rem'],
    [850, '72rem'], [900, '80rem'], [925, '80rem'], [950, '100%'], [1200, '100%'], [100, '36rem'], [5000, '100%'],
  ])('width %d gives %s', (width, expected) => {
    expect(pageMaxWidth(width)).toBe(expected);
  });

  it.each<[number, number]>([[1, 0.875], [2, 1], [3, 1.125], [4, 1.25], [5, 1.5], [7, 1.5], [0, 0.875], [NaN, 1.125]])('zoom %d gives %d rem', (zoom, rem) => {
    expect(bodySizeRem(zoom)).toBe(rem);
  });

  it.each<[number, number]>([[1.2, 1.25], [1.5, 1.5], [1.75, 1.625], [2, 2], [1, 1.25], [1.3, 1.25], [1.6, 1.5], [1.9, 2], [3, 2]])('line height %d applies %d', (value, applied) => {
    expect(appliedLineHeight(value)).toBe(applied);
  });

  it('a stored zoom of 7 is shown as level 5; an unknown face draws as Lora; an unknown theme is the dark page', () => {
    const vars = pageVariables(mergeEditorSettings({ zoomLevel: 7, fontFamily: 'cursive' }));
    expect(vars['--page-font-size']).toBe('1.5rem');
    expect(vars['--page-h1-size']).toBe('2.55rem');
    expect(vars['--page-font-family']).toMatch(/^'Lora'/);
    expect(pageTheme('rose')).toBe('sombre');
    expect(pageTheme('sépia')).toBe('sépia');
    expect(pageVariables(kEditorDefaults)['--page-max-width']).toBe('56rem');
  });

  it.each<[string, string, boolean]>([
    ['WebKitGTK', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15', true],
    ['Safari', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15', true],
    ['Chrome', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36', false],
    ['Edge', 'Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0', false],
    ['Firefox', 'Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0', false],
  ])('indent on %s is off: %s', (_, agent, off) => {
    expect(indentIsDisabled(agent)).toBe(off);
  });
});
