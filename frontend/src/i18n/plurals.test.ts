import { beforeAll, describe, expect, it } from 'vitest';
import i18n from './index';

// Every count the screens show, read in both languages: French counts 0 and 1 as singular.
const kCases = [
  { key: 'pennoxFooterBar.books', fr: ['0 livre', '1 livre', '2 livres'], en: ['0 books', '1 book', '2 books'] },
  { key: 'seriesCard.books', fr: ['0 livre', '1 livre', '2 livres'], en: ['0 books', '1 book', '2 books'] },
  { key: 'pennoxFooterBar.words', fr: ['0 mot', '1 mot', '2 mots'], en: ['0 words', '1 word', '2 words'] },
  { key: 'pennoxFooterBar.pages', fr: ['0 page', '1 page', '2 pages'], en: ['0 pages', '1 page', '2 pages'] },
  { key: 'pennoxFooterBar.paragraphs', fr: ['0 paragraphe', '1 paragraphe', '2 paragraphes'], en: ['0 paragraphs', '1 paragraph', '2 paragraphs'] },
  { key: 'locationComponent.elementsCount', fr: ['0 lieu', '1 lieu', '2 lieux'], en: ['0 locations', '1 location', '2 locations'] },
  { key: 'importBook.chapters.detected', fr: ['0 chapitre détecté', '1 chapitre détecté', '2 chapitres détectés'], en: ['0 chapters detected', '1 chapter detected', '2 chapters detected'] },
  { key: 'addNewSeriesForm.selected', fr: ['0 sélectionné', '1 sélectionné', '2 sélectionnés'], en: ['0 selected', '1 selected', '2 selected'] },
  { key: 'draftCompanion.words', fr: ['0 mot', '1 mot', '2 mots'], en: ['0 words', '1 word', '2 words'] },
  { key: 'shortStoryGenerator.result.words', fr: ['0 mot', '1 mot', '2 mots'], en: ['0 words', '1 word', '2 words'] },
  { key: 'actComponent.moreChaptersFound', fr: ['et 0 autre : tapez pour affiner', 'et 1 autre : tapez pour affiner', 'et 2 autres : tapez pour affiner'], en: ['and 0 more: type to narrow', 'and 1 more: type to narrow', 'and 2 more: type to narrow'] },
  { key: 'importBook.chapters.words', fr: ['0 mot', '1 mot', '2 mots'], en: ['0 words', '1 word', '2 words'] },
] as const;

describe.each(['fr', 'en'] as const)('counts in %s', (lng) => {
  beforeAll(() => i18n.loadLanguages(lng));
  it.each(kCases)('$key', ({ key, ...texts }) => {
    expect([0, 1, 2].map((count) => i18n.t(key, { lng, count }))).toEqual(texts[lng]);
  });

  it('a million keeps the plural, grouped where the text groups digits', () => {
    expect(i18n.t('pennoxFooterBar.words', { lng, count: 1000000 })).toBe(lng === 'fr' ? '1000000 mots' : '1000000 words');
    // French groups with a narrow no-break space.
    expect(i18n.t('importBook.chapters.words', { lng, count: 12345 })).toBe(lng === 'fr' ? '12\u202f345 mots' : '12,345 words');
  });
});
