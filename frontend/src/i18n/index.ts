// The translation table: French and English, one namespace, French as start and fallback.
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import en from './locales/en';
import fr from './locales/fr';
import { readPreference } from './preferences';

export type Language = 'fr' | 'en';

/** The language the application frame starts in: the `lang` cookie when it is "fr" or "en". */
export function initialLanguage(): Language {
  const value = readPreference('lang');
  return value === 'en' || value === 'fr' ? value : 'fr';
}

void i18n.use(initReactI18next).init({
  resources: { fr: { translation: fr }, en: { translation: en } },
  lng: 'fr',
  fallbackLng: 'fr',
  interpolation: { escapeValue: false },
  initAsync: false,
});

export default i18n;
