import { expect, it } from 'vitest';
import { kAllToolsOff } from '../../shared/bookContext';
import { kNarrowPanelWidth, leftBarFolds, listFolds, panelLayout, visiblePanels } from './panelRules';
import { offeredVersions } from './versions';

const tools = { ...kAllToolsOff, worlds: true, notes: true };

it.each([
  { name: 'online, kept on the service, assistant on', book: { localBook: false, lumoraEnabled: undefined, tools }, offline: false, assistant: true, service: true },
  { name: 'offline', book: { localBook: false, lumoraEnabled: true, tools }, offline: true, assistant: false, service: false },
  { name: 'a book kept only here', book: { localBook: true, lumoraEnabled: true, tools }, offline: false, assistant: false, service: false },
  { name: 'a book kept only here, offline', book: { localBook: true, lumoraEnabled: true, tools }, offline: true, assistant: false, service: false },
  { name: 'the assistant switched off', book: { localBook: false, lumoraEnabled: false, tools }, offline: false, assistant: false, service: true },
])('right bar, $name: tools by their switches, assistant $assistant, reference tools $service', ({ book, offline, assistant, service }) => {
  const reference = ['dictionary', 'synonyms', 'conjugation', 'encyclopedia'];
  expect(visiblePanels(book, offline)).toEqual([...(assistant ? ['assistant'] : []), 'worlds', ...(service ? reference : []), 'notes']);
});

it.each([
  [undefined, [1, 2, 3, 4, 5]],
  [true, [1, 2, 3, 4, 5]],
  [false, [2, 3, 4, 5]],
])('assistant switch %s offers versions %j', (lumoraEnabled, versions) => {
  expect(offeredVersions(lumoraEnabled).map((v) => v.version)).toEqual(versions);
});

it.each([
  { name: 'room for the whole panel', row: 1200, bars: 56, at: { overlay: false, width: 450 } },
  { name: 'the chapter list open too: the panel narrows', row: 1200, bars: 56 + 345, at: { overlay: false, width: 317 } },
  { name: 'the smallest window with the chapter list: over the screen', row: 900, bars: 56 + 345, at: { overlay: true, width: 450 } },
  { name: 'a row narrower than the panel', row: 400, bars: 56, at: { overlay: true, width: 344 } },
  { name: 'large text (800 px), the left bar folded whole: a narrow panel', row: 800, bars: 56, narrowest: kNarrowPanelWidth, at: { overlay: false, width: 262 } },
  { name: 'the same row with the left column of buttons: over the screen', row: 800, bars: 56 * 2 + 1, at: { overlay: true, width: 450 } },
  { name: 'narrower than even a narrow panel beside the column', row: 777, bars: 56, narrowest: kNarrowPanelWidth, at: { overlay: true, width: 450 } },
])('right panel, $name', ({ row, bars, narrowest, at }) => {
  expect(panelLayout(row, bars, narrowest)).toEqual(at);
});

it.each([
  { row: 1200, folds: false },
  { row: 900, folds: false },
  { row: 895, folds: false },
  { row: 894, folds: true },
  { row: 800, folds: true },
])('left bar beside an open panel in a $row px row: folds whole $folds', ({ row, folds }) => {
  expect(leftBarFolds(row)).toBe(folds);
  // Either way the panel sits beside a readable column down to a large text scale's 800 px.
  if (row >= 800) expect(panelLayout(row, folds ? 56 : 56 * 2 + 1, folds ? kNarrowPanelWidth : undefined).overlay).toBe(false);
});

it.each([
  { row: 1200, folds: false },
  { row: 1183, folds: false },
  { row: 1182, folds: true },
  { row: 900, folds: true },
])('chapter list beside an open panel in a $row px row: folds $folds', ({ row, folds }) => {
  expect(listFolds(row)).toBe(folds);
  // Folded or not, the column keeps its room and the panel sits beside it.
  expect(panelLayout(row, folds ? 56 * 2 + 1 : 56 * 2 + 1 + 288).overlay).toBe(false);
});
