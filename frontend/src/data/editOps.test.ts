import { describe, expect, it, vi } from 'vitest';
import { chapterRemoveOp, chapterSaveOp, characterOps, noteOps } from './editOps';

// The back end's view of what it holds, as texts_seen answers it.
const seenHere = (held: string[]) => vi.fn(async (command: string, args: Record<string, unknown>) => {
  if (command !== 'texts_seen') throw new Error(command);
  const read = ((args.data as { read: unknown[] }).read ?? []).map((_, i) => `read${i}`);
  return { held, read };
});

describe('an online deletion says what this machine had seen', () => {
  const cases = [
    { name: 'a chapter kept here: its texts and those the window read', held: ['2:a', '2:b'], read: [{ version: 2, content: '{}' }], want: ['2:a', '2:b', '2:read0'] },
    { name: 'a chapter this store does not hold: nothing, as an older release', held: [], read: [{ version: 2, content: '{}' }], want: null },
  ];
  for (const c of cases)
    it(c.name, async () => {
      const api = vi.fn(async () => ({ deleted: true, keptCopies: [{ kind: 'chapter', name: 'Un' }] }));
      const tell = vi.fn();
      const op = chapterRemoveOp('c1', 'b1', 7, { api, invoke: seenHere(c.held), tell, read: c.read });
      await expect(op.service()).resolves.toBe(true);
      expect(api).toHaveBeenCalledWith('DELETE chapter/remove', c.want ? { bookId: 'b1', chapterId: 'c1', seenTexts: c.want } : { bookId: 'b1', chapterId: 'c1' });
      // The copy the service kept is told once, as this machine's own deletion.
      expect(tell).toHaveBeenCalledExactlyOnceWith([{ kind: 'chapter', name: 'Un', deleted: true, here: true }]);
    });

  it('a note names its text as read', async () => {
    const api = vi.fn(async () => true);
    const op = noteOps({ api, invoke: seenHere(['n-here']) }).remove('n1', 'b1', 7, { title: 'T', content: 'C' });
    await op.service();
    expect(api).toHaveBeenCalledWith('DELETE note/delete', { noteId: 'n1', bookId: 'b1', seenTexts: ['n-here', 'read0'] });
  });
});

describe('an online change of a character', () => {
  it('sends the character as it was read, and tells each field both machines changed', async () => {
    const api = vi.fn(async () => ({ stored: true, rowConflicts: [{ kind: 'characters', id: 'x', name: 'Alma', field: 'role' }] }));
    const tell = vi.fn();
    const character = { id: 'x', name: 'Alma', role: 'la sœur' } as never;
    const op = characterOps({ api, invoke: vi.fn(), tell }).update(character, { id: 'x', name: 'Alma', role: 'la narratrice' });
    await expect(op.service()).resolves.toBe(true);
    expect(api).toHaveBeenCalledWith('POST character/update', { character, base: { id: 'x', name: 'Alma', role: 'la narratrice' } });
    expect(tell).toHaveBeenCalledExactlyOnceWith([{ kind: 'field', name: 'Alma', field: 'role' }]);
  });

  it('without a read, as before', async () => {
    const api = vi.fn(async () => true);
    const character = { id: 'x', name: 'Alma' } as never;
    await characterOps({ api, invoke: vi.fn() }).update(character).service();
    expect(api).toHaveBeenCalledWith('POST character/update', { character });
  });
});

describe('the local copy of an online save', () => {
  // This store's text of version 2 is "mine"; the editor read "read0" and the save sends "read1".
  const cases = [
    { name: 'this machine’s own text, never sent: kept as a copy, told', typedOver: ['2:mine'], copied: true },
    // As last exchanged (a refresh brought it): the service held it and judged it against the save.
    { name: 'the text as last exchanged: no copy here', typedOver: [], copied: false },
    { name: 'a back end that lists no typed-over texts: kept, as before', typedOver: undefined, copied: true },
  ];
  for (const c of cases)
    it(c.name, async () => {
      const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
        if (command === 'texts_seen') {
          const read = ((args.data as { read: unknown[] }).read ?? []).map((_, i) => `read${i}`);
          return { held: ['2:mine'], read, stored: ['2:mine'], ...(c.typedOver ? { typedOver: c.typedOver } : {}) };
        }
        if (command === 'keep_stored_text_as_copy') return 'Chapitre (copie en conflit, 2026-12-25 22:35)';
        throw new Error(command);
      });
      const send = vi.fn(async () => ({ stored: true, textConflicts: [], sendBack: {} }));
      const tell = vi.fn();
      const op = chapterSaveOp({ chapterId: 'c1', version: 2, content: { type: 'doc' }, totalWordCount: 1, currentTime: 0, read: '{"type":"doc"}', title: 'Chapitre' }, { invoke, send, tell });
      await op.service();
      expect(invoke.mock.calls.some(([command]) => command === 'keep_stored_text_as_copy')).toBe(c.copied);
      expect(tell.mock.calls).toEqual(c.copied ? [[[{ kind: 'chapter', name: 'Chapitre', copy: 'Chapitre (copie en conflit, 2026-12-25 22:35)' }]]] : []);
    });
});
