// The application theme: "dark" unless the `theme` cookie says "light"; set on the root element as
// `data-theme`, which selects the stylesheet's colour properties.
import { readPreference, writeCookie } from './preferences';

export type Theme = 'dark' | 'light';

export function initialTheme(): Theme {
  const value = readPreference('theme');
  return value === 'light' || value === 'dark' ? value : 'dark';
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute('data-theme', theme);
}

/** The top bar's switch: the cookie for 365 days. */
export function storeTheme(theme: Theme): void {
  writeCookie('theme', theme, 365);
}
