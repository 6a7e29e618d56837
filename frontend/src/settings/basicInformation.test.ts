import { expect, test } from 'vitest';
import { dateFieldValue, titleProblem, wordCountValue } from './basicInformation';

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
