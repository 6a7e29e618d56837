// The theme and language of the main window, with the switches that change and store them. The
// composition provides them; the frame's switches and any feature read them here.
import { createContext, useContext } from 'react';
import type { Language } from '../i18n';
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
