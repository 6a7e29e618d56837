import { expect, it } from 'vitest';
import { changelogItems, changelogToShow } from './changelogRules';

const notes = { version: '0.11.1', title: 'T', summary: 'S', items: [] };

it.each([
  { name: 'notes of this version, never closed', answer: notes, seen: null, shown: true },
  { name: 'notes of another version', answer: { ...notes, version: '0.12.0' }, seen: null, shown: false },
  { name: 'notes already closed', answer: notes, seen: '0.11.1', shown: false },
  { name: 'an older version closed before', answer: notes, seen: '0.10.0', shown: true },
  { name: 'no notes', answer: null, seen: null, shown: false },
  { name: 'an empty answer', answer: '', seen: null, shown: false },
])('$name: shown $shown', ({ answer, seen, shown }) => {
  expect(changelogToShow(answer, '0.11.1', seen) !== null).toBe(shown);
});

it('shows at most eight items, of the known types only', () => {
  const items = [{ type: 'rumour', title: 'x' }, ...Array.from({ length: 10 }, (_, i) => ({ type: 'fix', title: `f${i}` }))];
  const shown = changelogItems({ version: '1', items } as never);
  expect(shown.map((i) => i.title)).toEqual(['f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7']);
});
