// @vitest-environment jsdom
import { beforeEach, expect, it } from 'vitest';
import { initialLanguage } from './index';
import { writeCookie } from './preferences';
import { applyTheme, initialTheme } from './theme';

function clearCookies() {
  for (const name of ['lang', 'theme']) document.cookie = `${name}=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/`;
  localStorage.clear();
}

beforeEach(clearCookies);

it('takes the theme and the language from their cookies, else dark and French', () => {
  const cases: { theme?: string; lang?: string; expectTheme: string; expectLang: string }[] = [
    { expectTheme: 'dark', expectLang: 'fr' },
    { theme: 'light', lang: 'en', expectTheme: 'light', expectLang: 'en' },
    { theme: 'dark', lang: 'fr', expectTheme: 'dark', expectLang: 'fr' },
    { theme: 'blue', lang: 'de', expectTheme: 'dark', expectLang: 'fr' },
    { theme: 'Light', lang: 'EN', expectTheme: 'dark', expectLang: 'fr' },
  ];
  for (const c of cases) {
    clearCookies();
    if (c.theme) writeCookie('theme', c.theme, 365);
    if (c.lang) writeCookie('lang', c.lang, 365);
    expect(initialTheme(), JSON.stringify(c)).toBe(c.expectTheme);
    expect(initialLanguage(), JSON.stringify(c)).toBe(c.expectLang);
  }
});

it('sets the theme on the root element', () => {
  applyTheme('light');
  expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  applyTheme('dark');
  expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
});
