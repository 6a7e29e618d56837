// The theme and language of the main window, with the switches that change and store them. The
// composition provides them; the frame's switches and any feature read them here.
import { createContext, useContext } from 'react';
import { setLanguage as setBackEndLanguage } from '../api/commands';
import { setLanguage, type Language } from '../i18n';
import type { Theme } from '../i18n/theme';

export interface Preferences {
  theme: Theme;
  lang: Language;
  setTheme: (theme: Theme) => void;
  setLang: (lang: Language) => void;
}

export const PreferencesContext = createContext<Preferences>({ theme: 'dark', lang: 'fr', setTheme: () => {}, setLang: () => {} });

export function usePreferences(): Preferences {
  return useContext(PreferencesContext);
}

/**
 * Switches a window's texts, and hands the language to the back end, whose messages and stored
 * texts (a conflict copy's title) follow it. Without a back end (a browser test) only the texts.
 */
export function followLanguage(lang: string): void {
  void setLanguage(lang);
  setBackEndLanguage(lang === 'en' ? 'en' : 'fr').catch(() => {});
}
