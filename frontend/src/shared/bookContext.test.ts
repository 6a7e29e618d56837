import { describe, expect, it } from 'vitest';
import type { ServiceBook } from '../api/service/types';
import { withTool } from '../settings/BookSettingsDialog';
import { currentBookFrom, kAllToolsOff } from './bookContext';

const record: ServiceBook = {
  bookId: 'b1',
  authorId: 'u1',
  title: 'Le Phare',
  subTitle: '',
  summary: '',
  serie: 0,
  publicationDate: '',
  desiredWordCount: 0,
  totalWordCount: 0,
  coverImage: '',
  bookMeta: null,
  tools: { ...kAllToolsOff, worlds: true },
  isPublished: false,
};

describe('the assistant switch of the current book', () => {
  it.each([
    ['absent (the local store)', {}, true],
    ['on', { lumoraEnabled: true }, true],
    ['off', { lumoraEnabled: false }, false],
  ])('is read from the book record when %s', (_, extra, on) => {
    const book = currentBookFrom({ ...record, ...extra }, false);
    expect(book.lumoraEnabled).toBe(on);
    expect(book.tools).toEqual({ ...kAllToolsOff, worlds: true });
  });

  it('follows an accepted switch and leaves the editors as they were', () => {
    const book = currentBookFrom(record, false);
    const off = withTool(book, 'lumora', false);
    expect(off.lumoraEnabled).toBe(false);
    expect(off.tools).toEqual(book.tools);
    const notes = withTool(off, 'notes', true);
    expect(notes.lumoraEnabled).toBe(false);
    expect(notes.tools).toEqual({ ...kAllToolsOff, worlds: true, notes: true });
  });
});
