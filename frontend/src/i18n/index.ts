// The translation table: French and English, one namespace, French as start and fallback.
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import en from './locales/en';
import fr from './locales/fr';
import { readPreference, writeCookie } from './preferences';

export type Language = 'fr' | 'en';

/** The language the application frame starts in: the `lang` cookie when it is "fr" or "en". */
export function initialLanguage(): Language {
  const value = readPreference('lang');
  return value === 'en' || value === 'fr' ? value : 'fr';
}

/** The current language as the writing service takes it. */
export function currentLang(): Language {
  return i18n.language === 'en' ? 'en' : 'fr';
}

/** Switches the table (any value: an unknown language shows the French fallback texts). */
export function setLanguage(lang: string): Promise<unknown> {
  return i18n.changeLanguage(lang);
}

/** The FR/EN switch: write the cookie for 365 days, read it back, answer the language it holds. */
export function storeLanguage(lang: Language): Language | null {
  writeCookie('lang', lang, 365);
  const back = readPreference('lang');
  return back === 'fr' || back === 'en' ? back : null;
}

void i18n.use(initReactI18next).init({
  resources: { fr: { translation: fr }, en: { translation: en } },
  lng: 'fr',
  fallbackLng: 'fr',
  interpolation: { escapeValue: false },
  initAsync: false,
  returnNull: false,
});

export default i18n;

declare module 'i18next' {
  interface CustomTypeOptions {
    resources: { translation: typeof fr };
    returnNull: false;
  }
}
