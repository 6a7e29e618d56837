import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { callStoringTexts, onDeletionsApplied, onNoteTextsStored } from './textsStored';

let fake: ReturnType<typeof installFakeBridge>;
const order: string[] = [];
beforeEach(() => {
  order.length = 0;
  fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd) => {
    order.push(cmd);
    return { keptCopies: [{ kind: 'chapter', name: 'Chapitre 1' }] };
  });
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

const records = [
  { table_name: 'book_chapters', entity_id: 'c1', book_id: 'b1', deleted_at: 1 },
  { table_name: 'zorv_books', entity_id: 'b2', deleted_at: 1 },
  { table_name: 'book_characters', entity_id: 'x', book_id: 'b1', deleted_at: 1 },
];

it('what is stored before received deletions remove chapters and books runs first, and hears the copies after', async () => {
  const after = vi.fn();
  const stop = onDeletionsApplied(async (gone) => {
    order.push(`before ${gone.chapters.join()} ${gone.books.join()}`);
  }, (gone, answer) => after(gone, answer));
  await callStoringTexts('apply_book_tombstones', { tombstones: records });
  stop();
  expect(order).toEqual(['before c1 b2', 'apply_book_tombstones']);
  expect(after).toHaveBeenCalledWith({ chapters: ['c1'], books: ['b2'] }, { keptCopies: [{ kind: 'chapter', name: 'Chapitre 1' }] });
});

it('a listener that never ends holds the deletions a bounded while only', async () => {
  vi.useFakeTimers();
  const stop = onDeletionsApplied(() => new Promise(() => {}), () => {});
  const applied = callStoringTexts('apply_book_tombstones', { tombstones: records });
  await vi.advanceTimersByTimeAsync(10000);
  await applied;
  stop();
  expect(order).toEqual(['apply_book_tombstones']);
});

it('deletions of other rows (and of the series side) wait for nothing', async () => {
  const before = vi.fn(async () => {});
  const stop = onDeletionsApplied(before, () => {});
  await callStoringTexts('apply_book_tombstones', { tombstones: [records[2]] });
  await callStoringTexts('apply_series_tombstones', { tombstones: [{ table_name: 'zorv_series', entity_id: 's', deleted_at: 1 }] });
  stop();
  expect(before).not.toHaveBeenCalled();
});

it('an open note hears of the texts of notes a refresh or a download stored, and of nothing else', async () => {
  const heard = vi.fn();
  const stop = onNoteTextsStored(heard);
  const notes = [{ note_id: 'n1', title: 'T' }, { note_id: 'n2' }, { title: 'no id' }];
  await callStoringTexts('sync_book_to_client', { data: { notes } });
  await callStoringTexts('sync_save_series', { data: { notes: [{ note_id: 'n3' }] } });
  await callStoringTexts('update_note', { data: { noteId: 'n1' } });
  await callStoringTexts('sync_book_to_client', { data: { chapterContents: [] } });
  await new Promise((r) => setTimeout(r, 0));
  stop();
  expect(heard.mock.calls).toEqual([[['n1', 'n2']], [['n3']]]);
});
