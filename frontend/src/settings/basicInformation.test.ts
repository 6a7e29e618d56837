import { expect, test } from 'vitest';
import { dateFieldValue, dateShown, dateTyped, titleProblem, wordCountValue } from './basicInformation';

test.each([
  { title: '', problem: 'basicInformationSetting.error.titleRequired' },
  { title: '   ', problem: 'basicInformationSetting.error.titleRequired' },
  { title: 'A', problem: null },
  { title: ' Les Brumes ', problem: null },
  { title: 'x'.repeat(300), problem: null },
])('title "$title"', ({ title, problem }) => {
  expect(titleProblem(title)).toBe(problem);
});

test.each([
  { typed: '80000', value: 80000 },
  { typed: ' 1200 ', value: 1200 },
  { typed: '', value: 0 },
  { typed: '-5', value: 0 },
  { typed: 'abc', value: 0 },
  { typed: 12.7, value: 12 },
])('word goal $typed', ({ typed, value }) => {
  expect(wordCountValue(typed)).toBe(value);
});

test.each([
  { stored: '2027-03-14', field: '2027-03-14' },
  { stored: '2027-03-14T00:00:00Z', field: '2027-03-14' },
  { stored: '', field: '' },
  { stored: null, field: '' },
  { stored: 'soon', field: '' },
])('publication date $stored', ({ stored, field }) => {
  expect(dateFieldValue(stored)).toBe(field);
});

test.each([
  { lang: 'fr', value: '2026-12-16', shown: '16/12/2026' },
  { lang: 'en', value: '2026-12-16', shown: '12/16/2026' },
  { lang: 'fr', value: '2027-03-04', shown: '04/03/2027' },
  { lang: 'en', value: '', shown: '' },
])('publication date $value shown in $lang as "$shown", and read back', ({ lang, value, shown }) => {
  expect(dateShown(value, lang)).toBe(shown);
  expect(dateTyped(shown, lang)).toBe(value);
});

test.each([
  { lang: 'fr', typed: '4/3/2027', value: '2027-03-04' },
  { lang: 'en', typed: '3-4-2027', value: '2027-03-04' },
  { lang: 'fr', typed: '31/02/2027', value: null },
  { lang: 'en', typed: '16/12/2026', value: null },
  { lang: 'fr', typed: '16/12', value: null },
  { lang: 'fr', typed: '16/12/26', value: null },
  { lang: 'fr', typed: '2027-05-01', value: '2027-05-01' },
  { lang: 'fr', typed: '  ', value: '' },
])('publication date typed "$typed" in $lang', ({ lang, typed, value }) => {
  expect(dateTyped(typed, lang)).toBe(value);
});
