import type { JSONContent } from '@tiptap/core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DraftKeeper, kDraftEveryMs, kDraftPauseMs, type DraftStore, type DraftTarget, type EarlierDrafts } from './chapterDrafts';

const t4: DraftTarget = { chapterId: 'c1', version: 4 };
const doc = (text: string): JSONContent => ({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });

/** A store in memory whose calls can be held, to see the order they reach it in. */
function memoryStore() {
  const drafts = new Map<string, string>();
  const log: string[] = [];
  let hold: Promise<void> | null = null;
  const key = (t: DraftTarget) => `${t.chapterId}/${t.version}`;
  const store: DraftStore & { refuse: boolean } = {
    refuse: false,
    async keep(t, d) {
      if (hold) await hold;
      log.push(`keep ${key(t)} ${JSON.stringify(d).length}`);
      if (store.refuse) return false;
      drafts.set(key(t), JSON.stringify(d));
      return true;
    },
    async read(t) {
      log.push(`read ${key(t)}`);
      return drafts.get(key(t)) ?? null;
    },
    async drop(t) {
      log.push(`drop ${key(t)}`);
      drafts.delete(key(t));
      return true;
    },
  };
  return { store, drafts, log, holdUntil: (p: Promise<void>) => (hold = p) };
}

describe('keeping typed text', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('keeps at a pause the text of that moment, and at least every second of typing without one', async () => {
    const m = memoryStore();
    const keeper = new DraftKeeper(m.store);
    let text = 'a';
    const type = (more: string) => {
      text += more;
      keeper.typed(t4, () => doc(text));
    };
    type('b');
    await vi.advanceTimersByTimeAsync(kDraftPauseMs - 1);
    type('c');
    await vi.advanceTimersByTimeAsync(kDraftPauseMs - 1);
    expect(m.drafts.size).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(JSON.parse(m.drafts.get('c1/4')!)).toEqual(doc('abc'));

    // Keys closer together than the pause for longer than a second: kept within that second.
    const start = Date.now();
    while (Date.now() - start < kDraftEveryMs + kDraftPauseMs) {
      type('x');
      await vi.advanceTimersByTimeAsync(kDraftPauseMs / 2);
    }
    expect(m.log.filter((l) => l.startsWith('keep'))).toHaveLength(2);
  });

  it('typing back to the stored text drops the draft; a version no longer open is left as its leaving kept it', async () => {
    const m = memoryStore();
    const keeper = new DraftKeeper(m.store);
    await keeper.keep(t4, doc('typed'));
    keeper.typed(t4, () => null);
    await vi.advanceTimersByTimeAsync(kDraftPauseMs);
    expect(m.drafts.size).toBe(0);
    await keeper.keep(t4, doc('left'));
    keeper.typed(t4, () => undefined);
    await vi.advanceTimersByTimeAsync(kDraftPauseMs);
    expect(m.drafts.get('c1/4')).toContain('left');
  });
});

describe('the order of draft calls', () => {
  it('a drop asked after a keep reaches the store after it, however long the keep takes', async () => {
    const m = memoryStore();
    const keeper = new DraftKeeper(m.store);
    let release = () => {};
    m.holdUntil(new Promise<void>((r) => (release = r)));
    const kept = keeper.keep(t4, doc('long text'));
    const dropped = keeper.drop(t4);
    const read = keeper.read(t4);
    release();
    await Promise.all([kept, dropped, read]);
    expect(m.log.map((l) => l.split(' ')[0])).toEqual(['keep', 'drop', 'read']);
    await expect(read).resolves.toBeNull();
  });

  it('flush keeps what waits for a pause now and answers whether every version is kept', async () => {
    const m = memoryStore();
    const keeper = new DraftKeeper(m.store);
    const t5 = { chapterId: 'c1', version: 5 };
    keeper.typed(t4, () => doc('four'));
    m.store.refuse = true;
    await expect(keeper.keep(t5, doc('five'))).resolves.toBe(false);
    await expect(keeper.flush()).resolves.toBe(false);
    expect(m.drafts.get('c1/4')).toBeUndefined(); // refused too
    m.store.refuse = false;
    keeper.typed(t4, () => doc('four'));
    await expect(keeper.flush(t4)).resolves.toBe(true);
    await expect(keeper.flush()).resolves.toBe(false); // five is still only in memory
    await keeper.drop(t5);
    await expect(keeper.flush()).resolves.toBe(true);
  });

  it('a store that fails answers false and null, and the calls after it still run', async () => {
    const m = memoryStore();
    const failing: DraftStore = { ...m.store, keep: () => Promise.reject(new Error('No user session. Please log in first.')) };
    const keeper = new DraftKeeper(failing);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(keeper.keep(t4, doc('x'))).resolves.toBe(false);
    await expect(keeper.read(t4)).resolves.toBeNull();
    await expect(keeper.drop(t4)).resolves.toBe(true);
  });
});

describe('texts an earlier release kept in the web storage', () => {
  const earlier = (entries: Record<string, JSONContent>): EarlierDrafts & { cleared: number } => {
    const e = { cleared: 0, take: () => entries, clear: () => void e.cleared++ };
    return e;
  };

  it('become drafts before the first call, without replacing a draft already kept, and the entry goes', async () => {
    const m = memoryStore();
    m.drafts.set('c1/4', JSON.stringify(doc('newer')));
    const old = earlier({ 'c1\u00004': doc('older'), 'c2\u00002': doc('only there'), nonsense: doc('x') });
    const keeper = new DraftKeeper(m.store, old);
    await expect(keeper.read({ chapterId: 'c2', version: 2 })).resolves.toBe(JSON.stringify(doc('only there')));
    expect(m.drafts.get('c1/4')).toBe(JSON.stringify(doc('newer')));
    expect(old.cleared).toBe(1);
    await keeper.read(t4);
    expect(old.cleared).toBe(1);
  });

  it('stay in the web storage when the store refuses them', async () => {
    const m = memoryStore();
    m.store.refuse = true;
    const old = earlier({ 'c1\u00004': doc('older') });
    await new DraftKeeper(m.store, old).read(t4);
    expect(old.cleared).toBe(0);
  });
});

describe('the text a draft is typed on', () => {
  it('is the text last read or stored of its version, handed with every keep of it', async () => {
    const m = memoryStore();
    const handed: (string | undefined)[] = [];
    const keeper = new DraftKeeper({
      ...m.store,
      keep: async (t, d, read) => {
        handed.push(read);
        return m.store.keep(t, d);
      },
    });
    await keeper.keep(t4, doc('typed before any read'));
    keeper.standsOn(t4, '{"read":"from the service"}');
    keeper.standsOn({ chapterId: 'c1', version: 5 }, '{"other":"version"}');
    await keeper.keep(t4, doc('typed on the text read'));
    keeper.standsOn(t4, '{"saved":"here"}');
    await keeper.keep(t4, doc('typed after a save'));
    expect(handed).toEqual([undefined, '{"read":"from the service"}', '{"saved":"here"}']);
  });
});

describe('bringing a draft back', () => {
  const standingStore = (storedChanged: boolean, copy: string | null = 'Chapitre 1 (copie en conflit, 2026-12-18 09:00)') => {
    const m = memoryStore();
    m.drafts.set('c1/4', JSON.stringify(doc('typed here')));
    const copies: string[] = [];
    const store: DraftStore = {
      ...m.store,
      standing: async (t) => ({ draft: m.drafts.get(`${t.chapterId}/${t.version}`) ?? null, storedChanged }),
      copyStored: async (t) => {
        copies.push(`${t.chapterId}/${t.version}`);
        return copy;
      },
    };
    return { keeper: new DraftKeeper(store), copies };
  };

  it('typed on the stored text: the draft alone, no copy', async () => {
    const { keeper, copies } = standingStore(false);
    await expect(keeper.bringBack(t4)).resolves.toEqual({ draft: JSON.stringify(doc('typed here')), copy: null });
    expect(copies).toEqual([]);
  });

  it('the stored text changed meanwhile: the stored text is kept as a copy and the draft opens', async () => {
    const { keeper, copies } = standingStore(true);
    await expect(keeper.bringBack(t4)).resolves.toEqual({ draft: JSON.stringify(doc('typed here')), copy: 'Chapitre 1 (copie en conflit, 2026-12-18 09:00)' });
    expect(copies).toEqual(['c1/4']);
  });

  it('read from the service before this computer stores it: the text read is measured and copied', async () => {
    const m = memoryStore();
    m.drafts.set('c1/4', JSON.stringify(doc('typed here')));
    const asked: (string | undefined)[] = [];
    const keeper = new DraftKeeper({
      ...m.store,
      standing: async (_t, read) => {
        asked.push(read);
        return { draft: JSON.stringify(doc('typed here')), storedChanged: read !== undefined };
      },
      copyStored: async (_t, read) => {
        asked.push(read);
        return 'Chapitre 1 (copie en conflit, 2026-12-18 09:00)';
      },
    });
    const theirs = JSON.stringify(doc('written on the other machine'));
    await expect(keeper.bringBack(t4, theirs)).resolves.toEqual({ draft: JSON.stringify(doc('typed here')), copy: 'Chapitre 1 (copie en conflit, 2026-12-18 09:00)' });
    expect(asked).toEqual([theirs, theirs]);
  });

  it('without a draft nothing is copied', async () => {
    const { keeper, copies } = standingStore(true);
    await expect(keeper.bringBack({ chapterId: 'c9', version: 2 })).resolves.toEqual({ draft: null, copy: null });
    expect(copies).toEqual([]);
  });
});

describe('a stored text changed under an open draft', () => {
  const ours = JSON.stringify(doc('as opened'));
  const theirs = JSON.stringify(doc('written on the other machine'));
  const saved = JSON.stringify(doc('saved here online'));
  // The same document with its members in another order, as the back end writes it.
  const savedAsStored = JSON.stringify({ content: [{ content: [{ text: 'saved here online', type: 'text' }], type: 'paragraph' }], type: 'doc' });

  /** A keeper over one version holding a draft typed on `base`, this computer storing `stored`. */
  function underDraft(stored: string, base: string) {
    const copies: string[] = [];
    const state = { stored };
    const keeper = new DraftKeeper({
      keep: async () => true,
      read: async () => JSON.stringify(doc('typed here')),
      drop: async () => true,
      standing: async (_t, read) => ({ draft: JSON.stringify(doc('typed here')), storedChanged: (read ?? state.stored) !== base }),
      copyStored: async (_t, read) => {
        copies.push(read ?? state.stored);
        return `Chapitre 1 (copie en conflit, ${copies.length})`;
      },
    });
    return { keeper, copies, state, readStored: async (v: number) => (v === 4 ? state.stored : null) };
  }

  it.each([
    { case: 'the other machine’s text stored after the chapter opened', stored: theirs, readOrSaved: ours, base: ours, copied: [theirs] },
    { case: 'the writer’s own online save stored before its mirror landed', stored: savedAsStored, readOrSaved: saved, base: ours, copied: [] },
    { case: 'the other text read from the service, and copied, when the chapter opened', stored: theirs, readOrSaved: theirs, base: ours, copied: [] },
    { case: 'the stored text still the one the draft was typed on', stored: ours, readOrSaved: saved, base: ours, copied: [] },
    { case: 'the draft’s own text, stored by a save whose answer never came', stored: JSON.stringify(doc('typed here')), readOrSaved: ours, base: ours, copied: [] },
  ])('$case', async ({ stored, readOrSaved, base, copied }) => {
    const u = underDraft(stored, base);
    u.keeper.standsOn(t4, readOrSaved);
    await expect(u.keeper.recheck('c1', u.readStored)).resolves.toEqual(copied.map((_, i) => `Chapitre 1 (copie en conflit, ${i + 1})`));
    expect(u.copies).toEqual(copied);
  });

  it('tells of one text once, and of a newer one again; other chapters are not looked at', async () => {
    const u = underDraft(theirs, ours);
    u.keeper.standsOn(t4, ours);
    u.keeper.standsOn({ chapterId: 'c2', version: 4 }, ours);
    await expect(u.keeper.recheck('c1', u.readStored)).resolves.toHaveLength(1);
    await expect(u.keeper.recheck('c1', u.readStored)).resolves.toEqual([]);
    u.state.stored = JSON.stringify(doc('a third text'));
    await expect(u.keeper.recheck('c1', u.readStored)).resolves.toHaveLength(1);
    expect(u.copies).toEqual([theirs, u.state.stored]);
  });
});
