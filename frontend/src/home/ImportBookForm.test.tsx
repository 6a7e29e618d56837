// @vitest-environment jsdom
// The import form as the parse answer leaves it: a chapter too long for the editor is named and
// left out, the others are imported; the manuscript's subtitle and its notes are shown.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../i18n';
import type { ImportParseAnswer } from '../api/service/types';
import { AlertProvider } from '../shared/alerts';
import { ImportBookForm } from './ImportBookForm';

const calls = vi.hoisted(() => ({ parse: vi.fn(), import: vi.fn() }));
vi.mock('../data/library', () => ({
  useLibraryData: () => ({ parseManuscript: calls.parse, importManuscript: calls.import }),
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  calls.parse.mockReset();
  calls.import.mockReset().mockResolvedValue('book-1');
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const answer: ImportParseAnswer = {
  importId: 'imp-1',
  title: 'Le Phare',
  subTitle: 'Roman',
  summary: '',
  notes: 3,
  chapters: [
    { index: 0, title: 'Un', wordCount: 1200, tooLong: false },
    { index: 1, title: 'Le très long', wordCount: 250000, tooLong: true },
    { index: 2, title: 'Trois', wordCount: 900, tooLong: false },
  ],
};

async function pickManuscript() {
  act(() => root.render(<AlertProvider><ImportBookForm onDone={() => {}} onBack={() => {}} /></AlertProvider>));
  calls.parse.mockResolvedValue(answer);
  const input = host.querySelector<HTMLInputElement>('#import-file')!;
  const file = new File(['x'], 'phare.docx');
  Object.defineProperty(input, 'files', { value: [file] });
  await act(async () => {
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

it('names a chapter too long for the editor, leaves it out and imports the others', async () => {
  await pickManuscript();
  const boxes = [...host.querySelectorAll<HTMLInputElement>('[data-testid=import-chapter]')];
  expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([[true, false], [false, true], [true, false]]);
  expect(host.querySelector('#import-too-long')?.textContent).toBe(
    "1 chapitre trop long pour l'éditeur, laissé de côté : Le très long. Découpez-le dans votre traitement de texte pour l'importer.",
  );
  expect(host.querySelector('#import-notes')?.textContent).toBe('3 notes ajoutées à la fin de leurs chapitres.');
  expect(host.querySelector<HTMLInputElement>('#import-title')?.value).toBe('Le Phare');
  expect(host.querySelector<HTMLInputElement>('#import-subtitle')?.value).toBe('Roman');

  // "Select all" takes only what can be imported.
  const all = host.querySelector<HTMLButtonElement>('#import-select-all')!;
  act(() => all.click());
  act(() => all.click());
  expect(boxes.map((b) => b.checked)).toEqual([true, false, true]);

  await act(async () => host.querySelector<HTMLButtonElement>('#import-submit')!.click());
  expect(calls.import).toHaveBeenCalledWith(
    expect.objectContaining({ importId: 'imp-1', subTitle: 'Roman', selectedChapterIndexes: [0, 2] }),
  );
});
