// The translation table: French and English, one namespace, French as start and fallback.
import i18n, { type BackendModule } from 'i18next';
import { initReactI18next } from 'react-i18next';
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

// French is in the entry (the start and the fallback); English is read the first time it is asked
// for, so that a French start neither downloads nor evaluates it. changeLanguage switches once
// the texts are in.
const otherLanguages: BackendModule = {
  type: 'backend',
  init() {},
  read(language, _namespace, callback) {
    if (language !== 'en') return callback(null, {});
    import('./locales/en').then(
      (texts) => callback(null, texts.default),
      (e: unknown) => callback(String(e), false),
    );
  },
};

void i18n.use(initReactI18next).use(otherLanguages).init({
  resources: { fr: { translation: fr } },
  partialBundledLanguages: true,
  lng: 'fr',
  fallbackLng: 'fr',
  interpolation: { escapeValue: false },
  initAsync: false,
  returnNull: false,
});

// Screen readers and hyphenation follow the page's language, so it follows the interface's (an
// unknown language shows the French texts, and says so).
i18n.on('languageChanged', (language) => {
  if (typeof document !== 'undefined') document.documentElement.lang = language === 'en' ? 'en' : 'fr';
});

export default i18n;

declare module 'i18next' {
  interface CustomTypeOptions {
    resources: { translation: typeof fr };
    returnNull: false;
  }
}
