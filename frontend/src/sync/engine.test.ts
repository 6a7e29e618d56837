import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import type { SyncedBook, SyncedContent, SyncedSeries } from '../api/commands';
import { compareBooks } from './compare';
import { deriveBookLists } from './derive';
import { createSyncEngine, type SyncPorts } from './engine';

// Every compare of two book summaries is counted (the real compare answers).
vi.mock('./compare', async (importOriginal) => {
  const real = await importOriginal<typeof import('./compare')>();
  return { ...real, compareBooks: vi.fn(real.compareBooks) };
});

const summary = (id: string, contentTime = 100): SyncedBook => ({
  id,
  title: id,
  lastUpdate: 100,
  chapters: [{ id: `${id}-c`, name: 'c', lastUpdate: 100, contents: [{ id: `${id}-v`, lastUpdate: contentTime } as SyncedContent], info: null }],
  characters: [],
  locations: [],
  worlds: [],
  incidents: [],
  plotPoints: [],
  issues: [],
  actSummaries: [],
  guideLine: null,
  aiGuideLine: null,
  bookTools: null,
  spells: [],
  spellTags: [],
  notes: [],
  noteTags: [],
});
const seriesSummary = (id: string): SyncedSeries => ({
  id, name: id, lastUpdate: 1, books: [], characters: [], worlds: [], locations: [], spells: [], spellTags: [], notes: [], noteTags: [],
});

/** Book b1 whose chapter "Le départ" holds version 3 of the given digest and base. */
const texted = (digest: string, base: string | null) => {
  const b = summary('b1');
  b.chapters[0].name = 'Le départ';
  b.chapters[0].contents = [{ id: 'b1-v', lastUpdate: 100, version: 3, digest, base }];
  return b;
};

/** One author's exchange state as the back end keeps it in the author's store. */
interface AuthorState {
  clockOffset: number;
  generation: string | null;
  booksCursor: number;
  seriesCursor: number;
  sentBatch: number;
}
const fresh = (over: Partial<AuthorState> = {}): AuthorState => ({ clockOffset: 0, generation: null, booksCursor: 0, seriesCursor: 0, sentBatch: 0, ...over });

interface Fake {
  ports: SyncPorts;
  calls: string[];
  errors: string[];
  /** The signed-in author's state (`author` picks among `authors`). */
  state(): AuthorState;
  authors: Record<string, AuthorState>;
  author: { value: string };
  /** What the service answers besides the lists: its clock, cursor and generation. */
  service: { time: number; cursor: number; generation: string; version?: number };
  offline: { value: boolean };
  failing: Set<string>;
  /** Holds every answer of this command or request until released. */
  hold(name: string): () => void;
}

const mine = { table_name: 'book_characters', entity_id: 'x', book_id: 'b', deleted_at: 990 };
const older = { table_name: 'book_spells', entity_id: 'y', book_id: 'b', deleted_at: 500 };

// Both sides as lists of summaries; commands and requests are logged as "name args". The back end
// keeps each author's exchange state; the service answers its clock, a cursor and a generation.
function fake(opts: { local?: SyncedBook[]; server?: SyncedBook[]; ready?: boolean; state?: Partial<AuthorState>; serverTombstones?: unknown[] } = {}): Fake {
  const calls: string[] = [];
  const errors: string[] = [];
  const authors: Record<string, AuthorState> = { u: fresh(opts.state) };
  const author = { value: 'u' };
  const service: Fake['service'] = { time: 5000, cursor: 4990, generation: opts.state?.generation ?? 'g1', version: 2 };
  const offline = { value: false };
  const failing = new Set<string>();
  const holds = new Map<string, Promise<void>>();
  let clock = 1000;
  const state = () => authors[author.value];
  const answer = async (name: string, args: unknown): Promise<unknown> => {
    calls.push(`${name} ${JSON.stringify(args ?? {})}`);
    await holds.get(name);
    if (failing.has(name)) throw new Error(`${name} failed`);
    const a = (args ?? {}) as Record<string, any>;
    switch (name) {
      case 'get_synced_books':
        return opts.local ?? [];
      case 'get_synced_series':
        return [];
      case 'get_sync_state': {
        const { sentBatch: _, ...s } = state();
        return s;
      }
      case 'set_sync_state': {
        const { sentBatch, basesGeneration: _bases, ...rest } = a.data;
        Object.assign(state(), rest);
        if (sentBatch > state().sentBatch) state().sentBatch = sentBatch;
        return true;
      }
      case 'get_pending_tombstones':
        return { batch: state().sentBatch + 1, tombstones: a.all ? [older, mine] : [mine] };
      case 'POST books/synced':
      case 'POST series/synced':
        return {
          [name === 'POST books/synced' ? 'books' : 'series']: name === 'POST books/synced' ? (opts.server ?? []) : [],
          tombstones: name === 'POST books/synced' ? (opts.serverTombstones ?? []) : [],
          serverTime: service.time,
          deletionCursor: service.cursor,
          generation: service.generation,
          ...(service.version === undefined ? {} : { syncVersion: service.version }),
        };
      case 'apply_book_tombstones':
      case 'apply_series_tombstones':
        return null;
      case 'sync_book_to_server':
        return { zorvBooks: [{}] };
      case 'PATCH book/sync/client-to-server':
        return true;
      case 'upload_book_to_server':
        return { zorvBooks: [{}] };
      case 'POST book/sync/upload':
        return true;
      default:
        return true;
    }
  };
  return {
    calls,
    errors,
    state,
    authors,
    author,
    service,
    offline,
    failing,
    hold(name) {
      let release!: () => void;
      holds.set(name, new Promise((r) => (release = r)));
      return () => {
        holds.delete(name);
        release();
      };
    },
    ports: {
      invoke: (cmd, args) => answer(cmd, args),
      request: (key, input) => answer(key, input),
      isOffline: () => offline.value,
      isDatabaseReady: () => opts.ready ?? true,
      showError: (e, key) => errors.push(e instanceof Error && e.message ? e.message : key),
      nowSeconds: () => clock,
    },
  };
}
const names = (calls: string[]) => calls.map((c) => c.split(' ').slice(0, c.startsWith('POST') || c.startsWith('GET') || c.startsWith('PATCH') ? 2 : 1).join(' '));
const bodies = (calls: string[], key: string) => calls.filter((c) => c.startsWith(`${key} `)).map((c) => JSON.parse(c.slice(key.length + 1)));

describe('the refresh', () => {
  it('before the database is ready asks the service with time 0 and no records, and applies none', async () => {
    const f = fake({ ready: false, server: [summary('b1')], state: { booksCursor: 500 } });
    const engine = createSyncEngine(f.ports);
    expect(await engine.refreshAll()).toBe(false);
    expect(f.calls).toContain('POST books/synced {"lastOnlineTimestamp":0,"tombstones":[]}');
    expect(names(f.calls).filter((c) => /tombstone|sync_state/.test(c))).toEqual([]);
    expect(engine.getLists().books.serverOnly.map((b) => b.id)).toEqual(['b1']);
    expect(f.state().booksCursor).toBe(500);
  });

  const cursorCases: { name: string; state: Partial<AuthorState>; sent: Record<string, unknown> }[] = [
    { name: 'a first exchange', state: {}, sent: { lastOnlineTimestamp: 0, deletionCursor: 0 } },
    { name: 'a kept cursor and generation', state: { booksCursor: 4200, seriesCursor: 4100, generation: 'g1' }, sent: { lastOnlineTimestamp: 4200, deletionCursor: 4200, generation: 'g1' } },
  ];
  it.each(cursorCases)('after $name sends the cursor the service handed out, with the records not yet sent', async ({ state, sent }) => {
    const f = fake({ state });
    await createSyncEngine(f.ports).books.refresh();
    expect(names(f.calls).slice(0, 3)).toEqual(['get_sync_state', 'get_pending_tombstones', 'POST books/synced']);
    expect(f.calls[1]).toBe('get_pending_tombstones {"all":false}');
    expect(bodies(f.calls, 'POST books/synced')).toEqual([{ ...sent, tombstones: [mine] }]);
  });

  it('applies the service records before reading the local list, and keeps where the exchange left them', async () => {
    const tomb = [{ table_name: 'zorv_books', entity_id: 'gone', book_id: 'gone', deleted_at: 900 }];
    const f = fake({ local: [summary('b1')], server: [summary('b1', 50)], serverTombstones: tomb, state: { generation: 'g1' } });
    const engine = createSyncEngine(f.ports);
    expect(await engine.refreshAll()).toBe(true);
    const order = names(f.calls);
    const at = (n: string) => order.indexOf(n);
    expect(at('get_sync_state')).toBe(0);
    expect(at('get_pending_tombstones')).toBeLessThan(at('POST books/synced'));
    expect(at('POST books/synced')).toBeLessThan(at('apply_book_tombstones'));
    expect(at('apply_book_tombstones')).toBeLessThan(at('get_synced_books'));
    expect(at('apply_series_tombstones')).toBeLessThan(at('get_synced_series'));
    expect(f.calls).toContain(`apply_book_tombstones ${JSON.stringify({ tombstones: tomb })}`);
    expect(f.state()).toEqual(fresh({ clockOffset: 4000, generation: 'g1', booksCursor: 4990, seriesCursor: 4990, sentBatch: 1 }));
    expect(engine.getLists().books.toSyncToServer.map((c) => c.chapterContents)).toEqual([['b1-v']]);
  });

  it("takes the service's clock before this machine's rows are read or written", async () => {
    const f = fake({ local: [summary('b1')], server: [summary('b1')] });
    f.service.time = 1000 - 600; // this machine is ten minutes ahead
    await createSyncEngine(f.ports).refreshAll();
    const order = names(f.calls);
    // With the generation the service answered: bases recorded under another one no longer count.
    const offset = f.calls.indexOf('set_sync_state {"data":{"clockOffset":-600,"basesGeneration":"g1"}}');
    expect(offset).toBeGreaterThan(order.indexOf('POST books/synced'));
    expect(offset).toBeLessThan(order.indexOf('get_synced_books'));
    expect(f.state().clockOffset).toBe(-600);
  });

  it('tells the writer once that a service stating no exchange version is too old', async () => {
    const f = fake({ local: [summary('b1')], server: [summary('b1')] });
    f.service.version = undefined;
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    await engine.refreshAll();
    expect(f.errors).toEqual(['bookCard.serviceTooOld']);
  });

  it('sends all its records again to a service that announces a new generation, and keeps the new one', async () => {
    const f = fake({ state: { generation: 'g1', booksCursor: 4800, seriesCursor: 4800 } });
    f.service.generation = 'g2';
    expect(await createSyncEngine(f.ports).refreshAll()).toBe(true);
    expect(f.calls).toContain('get_pending_tombstones {"all":true}');
    const sent = bodies(f.calls, 'POST books/synced');
    expect(sent).toEqual([
      { lastOnlineTimestamp: 4800, deletionCursor: 4800, generation: 'g1', tombstones: [mine] },
      { lastOnlineTimestamp: 4990, deletionCursor: 4990, generation: 'g2', tombstones: [older, mine] },
    ]);
    expect(f.state()).toMatchObject({ generation: 'g2', booksCursor: 4990, seriesCursor: 4990, sentBatch: 1 });
  });

  it('keeps each author its own state: the second author of a machine never takes the first one\'s cursor', async () => {
    const f = fake({ state: { generation: 'g1', booksCursor: 4000 } });
    f.authors.v = fresh({ generation: 'g1', booksCursor: 3000, sentBatch: 7 });
    const engine = createSyncEngine(f.ports);
    f.author.value = 'v';
    await engine.refreshAll();
    f.author.value = 'u';
    f.service.cursor = 5100;
    await engine.refreshAll();
    const sent = bodies(f.calls, 'POST books/synced').map((b) => b.deletionCursor);
    expect(sent).toEqual([3000, 4000]);
    expect([f.authors.u.booksCursor, f.authors.v.booksCursor]).toEqual([5100, 4990]);
    expect([f.authors.u.sentBatch, f.authors.v.sentBatch]).toEqual([1, 8]);
  });

  it('keeps the old lists and the cursors when one side fails', async () => {
    const f = fake({ server: [summary('b1')], state: { booksCursor: 700, seriesCursor: 700 } });
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    f.failing.add('apply_series_tombstones');
    f.failing.add('apply_book_tombstones');
    const before = engine.getLists();
    Object.assign(f.state(), { booksCursor: 700, seriesCursor: 700, sentBatch: 0 });
    expect(await engine.refreshAll()).toBe(false);
    expect(engine.getLists().books).toBe(before.books);
    expect(f.state()).toMatchObject({ booksCursor: 700, seriesCursor: 700, sentBatch: 0 });
    expect(f.errors).toEqual(['apply_book_tombstones failed', 'apply_series_tombstones failed']);
  });

  it('keeps the lists of the latest refresh when an earlier one answers after it', async () => {
    let ready = false;
    const f = fake({ local: [summary('b1')], server: [summary('b1')] });
    f.ports.isDatabaseReady = () => ready;
    // The first request to the service answers only after the second refresh has ended.
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let first = true;
    f.ports.request = ((inner) => async (k: string, i: unknown) => {
      if (k === 'POST books/synced' && first) {
        first = false;
        await held;
      }
      return inner(k, i);
    })(f.ports.request);
    const engine = createSyncEngine(f.ports);
    const early = engine.books.refresh();
    ready = true;
    await engine.books.refresh();
    release();
    await early;
    const l = engine.getLists().books;
    expect([l.localSynced.map((b) => b.id), l.serverOnly]).toEqual([['b1'], []]);
  });

  it("counts this machine's records as sent only when both sides took them", async () => {
    const f = fake({ state: { booksCursor: 700, seriesCursor: 700 } });
    f.failing.add('POST books/synced');
    await createSyncEngine(f.ports).refreshAll();
    expect(f.state()).toMatchObject({ sentBatch: 0, booksCursor: 700, seriesCursor: 4990 });
  });
});

describe('the transfers', () => {
  it('sends a book to the server and takes its entry out; a failed one stays and is retried', async () => {
    const f = fake({ local: [summary('b1', 200), summary('b2', 200)], server: [summary('b1'), summary('b2')] });
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    f.failing.add('PATCH book/sync/client-to-server');
    await engine.syncAll();
    expect(engine.getLists().books.toSyncToServer.map((c) => c.id)).toEqual(['b1', 'b2']);
    expect(f.errors).toEqual(['PATCH book/sync/client-to-server failed', 'PATCH book/sync/client-to-server failed']);
    f.failing.clear();
    expect(await engine.syncAll()).toBe(true);
    expect(engine.getLists().books.toSyncToServer).toEqual([]);
    expect(f.calls.filter((c) => c.startsWith('sync_book_to_server'))[0]).toContain('"chapterContents":["b1-v"]');
  });

  it('sends a text changed on both sides with the digest it last exchanged, records it, and tells the writer', async () => {
    const f = fake({ local: [texted('x', 'o')], server: [texted('y', null)] });
    const told: unknown[] = [];
    f.ports.showConflict = (c) => told.push(c);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(engine.getLists().books.toSyncFromServer).toEqual([]);
    expect(await engine.books.syncToServer('b1')).toBe(true);
    const sent = f.calls.find((c) => c.startsWith('PATCH'))!;
    expect(JSON.parse(sent.slice(sent.indexOf('{'))).bases).toEqual({ 'b1-v': 'o' });
    expect(f.calls.filter((c) => c.startsWith('record_synced_texts'))).toEqual([
      `record_synced_texts ${JSON.stringify({ data: { contents: [{ id: 'b1-v', digest: 'x' }], notes: [] } })}`,
    ]);
    expect(told).toEqual([{ kind: 'chapter', name: 'Le départ' }]);
  });

  it('tells a text changed on both sides as soon as the service answers, before its own writes end', async () => {
    const f = fake({ local: [texted('x', 'o')], server: [texted('y', null)] });
    const told: unknown[] = [];
    f.ports.showConflict = (c) => told.push(c);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    // The window ends while it records what it sent: the service already kept the copy.
    f.hold('record_synced_rows');
    void engine.books.syncToServer('b1');
    await vi.waitFor(() => expect(f.calls.some((c) => c.startsWith('record_synced_rows'))).toBe(true));
    expect(told).toEqual([{ kind: 'chapter', name: 'Le départ' }]);
  });

  it('tells the copies the service lists as kept, where the summaries alone show none', async () => {
    const f = fake({ local: [summary('b1', 200)], server: [summary('b1')] });
    const told: unknown[] = [];
    f.ports.showConflict = (c) => told.push(c);
    f.ports.request = ((inner) => async (k: string, i: unknown) => {
      const answer = await inner(k, i);
      return k === 'PATCH book/sync/client-to-server' ? { stored: true, rowConflicts: [], textConflicts: [{ kind: 'chapter', name: 'Le départ' }], sendBack: {} } : answer;
    })(f.ports.request);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(await engine.books.syncToServer('b1')).toBe(true);
    expect(told).toEqual([{ kind: 'chapter', name: 'Le départ' }]);
  });

  it('sends rows with the rows as last exchanged, records what it sent, and tells the fields both sides changed', async () => {
    const f = fake({ local: [summary('b1', 200)], server: [summary('b1')] });
    const rows = { zorvBooks: [{}], characters: [{ character_id: 'c1', nickname: 'la Rousse' }] };
    const base = { character_id: 'c1', nickname: '' };
    const told: unknown[] = [];
    f.ports.showConflict = (c) => told.push(c);
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) => {
      const answer = await inner(c, a);
      if (c === 'sync_book_to_server') return rows;
      if (c === 'get_row_bases') return { c1: base };
      return answer;
    })(f.ports.invoke);
    f.ports.request = ((inner) => async (k: string, i: unknown) => {
      const answer = await inner(k, i);
      return k === 'PATCH book/sync/client-to-server' ? { stored: true, rowConflicts: [{ kind: 'characters', id: 'c1', name: 'Alma', field: 'nickname' }] } : answer;
    })(f.ports.request);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(await engine.books.syncToServer('b1')).toBe(true);
    const sent = f.calls.find((c) => c.startsWith('PATCH'))!;
    expect(JSON.parse(sent.slice(sent.indexOf('{'))).rowBases).toEqual({ c1: base });
    expect(f.calls).toContain(`record_synced_rows ${JSON.stringify({ data: rows })}`);
    expect(told).toEqual([{ kind: 'field', name: 'Alma', field: 'nickname' }]);
  });

  it('tells once of each copy a deletion kept, whether the service or this machine made it', async () => {
    const f = fake();
    const told: unknown[] = [];
    f.ports.showConflict = (c) => told.push(c);
    // This machine's copies are told from the store's record of them, until marked told.
    let untold = [{ id: 'k1', kind: 'note', name: 'Pistes' }];
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) => {
      if (c === 'list_untold_copies') return untold;
      if (c === 'mark_copies_told') {
        untold = untold.filter((u) => !(a?.ids as string[]).includes(u.id));
        return true;
      }
      const answer = await inner(c, a);
      return c === 'apply_book_tombstones' || c === 'apply_series_tombstones' ? { keptCopies: [{ kind: 'note', name: 'Pistes' }] } : answer;
    })(f.ports.invoke);
    f.ports.request = ((inner) => async (k: string, i: unknown) => {
      const answer = (await inner(k, i)) as Record<string, unknown>;
      return k === 'POST books/synced' ? { ...answer, keptCopies: [{ kind: 'chapter', name: 'Le départ' }] } : answer;
    })(f.ports.request);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(told).toEqual([
      { kind: 'chapter', name: 'Le départ', deleted: true },
      { kind: 'note', name: 'Pistes', deleted: true },
    ]);
    expect(untold).toEqual([]);
    await engine.tellUntoldCopies();
    expect(told).toHaveLength(2);
  });

  it('tells the fields a received row changed where this machine changed them too, and sends the merged rows back at once', async () => {
    const f = fake({ local: [summary('b1')], server: [summary('b1', 200)] });
    const told: unknown[] = [];
    f.ports.showConflict = (c) => told.push(c);
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) => {
      const answer = await inner(c, a);
      return c === 'sync_book_to_client'
        ? { rowConflicts: [{ kind: 'spells', id: 's1', name: 'Givre', field: 'power_level' }], sendBack: { spells: ['s1'] } }
        : answer;
    })(f.ports.invoke);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(await engine.books.syncFromServer('b1')).toBe(true);
    expect(told).toEqual([{ kind: 'field', name: 'Givre', field: 'power_level' }]);
    const read = f.calls.find((c) => c.startsWith('sync_book_to_server'))!;
    expect(JSON.parse(read.slice(read.indexOf('{'))).data.spells).toEqual(['s1']);
    expect(names(f.calls).slice(-4)).toEqual(['sync_book_to_server', 'get_row_bases', 'PATCH book/sync/client-to-server', 'record_synced_rows']);
  });

  it('records the rows found alike on both sides whose last exchange it had not recorded, and only those', async () => {
    const row = (id: string, digest: string, base?: string) => ({ id, name: id, lastUpdate: 100, attributes: [], digest, base });
    const local = { ...summary('b1'), characters: [row('c1', 'z', 'o'), row('c2', 'x', 'o'), row('c3', 'k', 'k')] };
    const server = { ...summary('b1'), characters: [row('c1', 'z'), row('c2', 'y'), row('c3', 'k')] };
    const f = fake({ local: [local as SyncedBook], server: [server as SyncedBook] });
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(bodies(f.calls, 'sync_book_to_server').map((b) => b.data.characters)).toEqual([['c1']]);
    expect(bodies(f.calls, 'record_synced_rows').map((b) => b.data.onlyRows)).toEqual([['c1']]);
  });

  it('takes back in the same exchange the series rows the service merged keeping fields of its own', async () => {
    // The service names them by the complete series' arrays ("seriesCharacters").
    const f = fake();
    const hero = (digest: string, base?: string) => ({ id: 'h1', name: 'Ilse', lastUpdate: 100, attributes: [], digest, base });
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) => {
      const answer = await inner(c, a);
      if (c === 'get_synced_series') return [{ ...seriesSummary('s1'), characters: [hero('x', 'o')] }];
      if (c === 'sync_series_to_server') return { series: [{ seriesId: 's1' }], seriesCharacters: [{ characterId: 'h1' }] };
      if (c === 'get_row_bases') return {};
      return answer;
    })(f.ports.invoke);
    f.ports.request = ((inner) => async (k: string, i: unknown) => {
      const answer = (await inner(k, i)) as Record<string, unknown>;
      if (k === 'POST series/synced') return { ...answer, series: [{ ...seriesSummary('s1'), characters: [hero('y')] }] };
      if (k === 'PATCH series/sync/client-to-server') return { stored: true, rowConflicts: [], sendBack: { seriesCharacters: ['h1'] } };
      if (k === 'POST series/sync/server-to-client') return { series: [{ seriesId: 's1' }], seriesCharacters: [{ characterId: 'h1' }] };
      return answer;
    })(f.ports.request);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(engine.getLists().series.toSyncToServer.map((c) => c.characters)).toEqual([['h1']]);
    expect(await engine.series.syncToServer('s1')).toBe(true);
    expect(bodies(f.calls, 'POST series/sync/server-to-client').map((b) => b.seriesToSync.characters)).toEqual([['h1']]);
    expect(names(f.calls).slice(-2)).toEqual(['POST series/sync/server-to-client', 'sync_series_to_client']);
  });

  it('runs one transfer at a time for one book: a second call joins the first', async () => {
    const f = fake({ local: [summary('b1', 200)], server: [summary('b1')] });
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    const release = f.hold('PATCH book/sync/client-to-server');
    const first = engine.books.syncToServer('b1');
    const second = engine.syncAll();
    const third = engine.books.syncToServer('b1');
    await new Promise((r) => setTimeout(r, 0));
    expect(engine.running()).toEqual(['books:b1']);
    release();
    expect(await first).toBe(true);
    expect(await third).toBe(true);
    await second;
    expect(f.calls.filter((c) => c.startsWith('sync_book_to_server'))).toHaveLength(1);
  });

  it('runs lists rebuilt during a sync-all run in that run: a refresh ending while it runs is not left waiting', async () => {
    const opts = { local: [summary('b1')], server: [summary('b1')] };
    const f = fake(opts);
    f.ports.request = ((inner) => async (k: string, i: unknown) =>
      k === 'POST series/synced' ? (await inner(k, i), { series: [seriesSummary('remote')], tombstones: [] }) : inner(k, i))(f.ports.request);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(engine.getLists().series.serverOnly.map((s) => s.id)).toEqual(['remote']);
    const releaseDownload = f.hold('GET series/sync/download');
    const run = engine.syncAll();
    opts.local = [summary('b1', 200)];
    await engine.books.refresh();
    expect(await engine.syncAll()).toBe(false);
    releaseDownload();
    expect(await run).toBe(true);
    expect(names(f.calls)).toContain('PATCH book/sync/client-to-server');
    expect(engine.getLists().books.toSyncToServer).toEqual([]);
  });

  it('stores the book lists of a refresh before the series lists, whichever answers first', async () => {
    const f = fake({ local: [summary('b1')], server: [summary('b1')] });
    const linked = { ...seriesSummary('s1'), books: [{ bookId: 'b1', order: 1, lastUpdate: 5 }] };
    f.ports.request = ((inner) => async (k: string, i: unknown) =>
      k === 'POST series/synced' ? (await inner(k, i), { series: [linked], tombstones: [] }) : inner(k, i))(f.ports.request);
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) =>
      c === 'get_synced_series' ? (await inner(c, a), [seriesSummary('s1')]) : inner(c, a))(f.ports.invoke);
    const engine = createSyncEngine(f.ports);
    const releaseBooks = f.hold('POST books/synced');
    const refreshed = engine.refreshAll();
    await new Promise((r) => setTimeout(r, 0));
    expect(engine.getLists().series.serverSynced).toEqual([]);
    releaseBooks();
    await refreshed;
    // Once the book is known here, the link to it is one to fetch.
    expect(engine.getLists().series.toSyncFromServer.map((c) => c.books)).toEqual([['b1']]);
  });

  it('uploads a local-only book into both synced lists', async () => {
    const f = fake({ local: [summary('b1')], server: [] });
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(engine.getLists().books.localOnly.map((b) => b.id)).toEqual(['b1']);
    expect(await engine.books.upload('b1')).toBe(true);
    const l = engine.getLists().books;
    expect([l.localOnly, l.serverOnly, l.toSyncToServer, l.toSyncFromServer]).toEqual([[], [], [], []]);
    expect(l.localSynced.map((b) => b.id)).toEqual(['b1']);
    expect(l.serverSynced.map((b) => b.id)).toEqual(['b1']);
  });

  const refusals: { name: string; fail: string; run: (e: ReturnType<typeof createSyncEngine>) => Promise<boolean>; key: string }[] = [
    { name: 'a refused upload', fail: 'POST book/sync/upload', run: (e) => e.books.upload('b1'), key: 'bookCard.uploadError' },
    { name: 'a refused save of a download', fail: 'sync_save_book', run: (e) => e.books.download('s1'), key: 'bookCard.downloadError' },
    { name: 'a book not listed to send', fail: '', run: (e) => e.books.syncToServer('nope'), key: 'bookCard.syncToServerError' },
    { name: 'a book not listed to fetch', fail: '', run: (e) => e.books.syncFromServer('nope'), key: 'bookCard.syncFromServerError' },
  ];
  it.each(refusals)('$name fails with its message key and keeps the lists', async ({ fail, run, key }) => {
    const f = fake({ local: [summary('b1')], server: [summary('s1')] });
    const refused = f.ports.invoke;
    f.ports.invoke = async (cmd, args) => (cmd === fail ? (await refused(cmd, args), false) : refused(cmd, args));
    f.ports.request = ((inner) => async (k: string, i: unknown) => (k === fail ? (await inner(k, i), false) : inner(k, i)))(f.ports.request);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    const before = engine.getLists();
    expect(await run(engine)).toBe(false);
    expect(f.errors).toEqual([key]);
    expect(engine.getLists()).toBe(before);
  });

  it('offline, every action answers false without a call or a message', async () => {
    const f = fake({ local: [summary('b1')], server: [summary('s1')] });
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    f.offline.value = true;
    const count = f.calls.length;
    const answers = await Promise.all([engine.books.upload('b1'), engine.books.download('s1'), engine.books.syncToServer('b1'), engine.series.upload('x')]);
    expect(answers).toEqual([false, false, false, false]);
    expect(f.calls.length).toBe(count);
    expect(f.errors).toEqual([]);
  });

  it('moves a series kept on one side only in the sync-all run', async () => {
    const f = fake();
    f.ports.request = ((inner) => async (k: string, i: unknown) =>
      k === 'POST series/synced' ? (await inner(k, i), { series: [seriesSummary('remote')], tombstones: [] }) : inner(k, i))(f.ports.request);
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) =>
      c === 'get_synced_series' ? (await inner(c, a), [seriesSummary('mine')]) : inner(c, a))(f.ports.invoke);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(await engine.syncAll()).toBe(true);
    expect(names(f.calls).slice(-6)).toEqual(['upload_series_to_server', 'POST series/sync/upload', 'record_synced_rows', 'GET series/sync/download', 'sync_save_series', 'record_synced_rows']);
    const s = engine.getLists().series;
    expect([s.localOnly, s.serverOnly]).toEqual([[], []]);
  });

  // A link needs its book on the side that stores it: until the book is there, the series is not
  // listed for it (it would be sent at every refresh and never stored); once the book has come,
  // in either direction, the series lists the link, and a download takes it at once.
  describe('a series link to a book one side does not keep', () => {
    const linked = (id: string) => ({ ...seriesSummary(id), books: [{ bookId: 'b1', order: 1, lastUpdate: 5 }] });
    const cases = [
      {
        name: 'is fetched with the download of the book',
        books: { local: [], server: [summary('b1')] },
        series: { local: [seriesSummary('s1')], server: [linked('s1')] },
        move: (e: ReturnType<typeof createSyncEngine>) => e.books.download('b1'),
        list: 'toSyncFromServer' as const,
        fetched: true,
      },
      {
        name: 'is sent once the book is uploaded',
        books: { local: [summary('b1')], server: [] },
        series: { local: [linked('s1')], server: [seriesSummary('s1')] },
        move: (e: ReturnType<typeof createSyncEngine>) => e.books.upload('b1'),
        list: 'toSyncToServer' as const,
      },
      {
        name: 'is fetched once the book comes after its series',
        books: { local: [], server: [summary('b1')] },
        series: { local: [], server: [linked('s1')] },
        move: async (e: ReturnType<typeof createSyncEngine>) => {
          expect(await e.syncAll()).toBe(true);
          expect(e.getLists().series.localSynced.map((x) => x.books)).toEqual([[]]);
          return e.books.download('b1');
        },
        list: 'toSyncFromServer' as const,
        fetched: true,
      },
    ];
    it.each(cases)('$name', async ({ books, series, move, list, fetched }) => {
      const f = fake(books);
      f.ports.request = ((inner) => async (k: string, i: unknown) =>
        k === 'POST series/synced' ? (await inner(k, i), { series: series.server, tombstones: [] }) : inner(k, i))(f.ports.request);
      f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) =>
        c === 'get_synced_series' ? (await inner(c, a), series.local) : inner(c, a))(f.ports.invoke);
      const engine = createSyncEngine(f.ports);
      await engine.refreshAll();
      expect([engine.getLists().series.toSyncFromServer, engine.getLists().series.toSyncToServer]).toEqual([[], []]);
      const before = f.calls.length;
      expect(await move(engine)).toBe(true);
      if (fetched) {
        // Before the download answers: the series lists the book as soon as it has landed, its
        // link taken from the service's summary of the series.
        const after = names(f.calls.slice(before));
        expect(after.slice(after.indexOf('sync_save_book'))).toEqual(['sync_save_book', 'record_synced_rows', 'sync_series_to_client', 'record_synced_rows']);
        expect(bodies(f.calls, 'sync_series_to_client').map((b) => b.data.seriesBooks)).toEqual([[{ seriesId: 's1', bookId: 'b1', bookOrder: 1, lastUpdate: 5 }]]);
        expect(engine.getLists().series[list]).toEqual([]);
      } else expect(engine.getLists().series[list].map((c) => [c.id, c.books])).toEqual([['s1', ['b1']]]);
    });

    it('a first download of many books in series already here asks the service once per book and nothing more', async () => {
      const books = Array.from({ length: 12 }, (_, i) => `b${i}`);
      const inSeries = (id: string, withLinks: boolean) => ({
        ...seriesSummary(id),
        books: withLinks ? books.filter((b) => Number(b.slice(1)) % 3 === Number(id.slice(1))).map((bookId, order) => ({ bookId, order, lastUpdate: 7 })) : [],
      });
      const series = ['s0', 's1', 's2'];
      const f = fake({ local: [], server: books.map((b) => summary(b)) });
      f.ports.request = ((inner) => async (k: string, i: unknown) =>
        k === 'POST series/synced' ? (await inner(k, i), { series: series.map((s) => inSeries(s, true)), tombstones: [] }) : inner(k, i))(f.ports.request);
      f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) =>
        c === 'get_synced_series' ? (await inner(c, a), series.map((s) => inSeries(s, false))) : inner(c, a))(f.ports.invoke);
      const engine = createSyncEngine(f.ports);
      await engine.refreshAll();
      const before = f.calls.length;
      for (const b of books) expect(await engine.books.download(b)).toBe(true);
      const requests = names(f.calls.slice(before)).filter((n) => /^(GET|POST|PATCH) /.test(n));
      expect(requests.length).toBeLessThanOrEqual(books.length + 2 * series.length);
      expect(requests.filter((n) => n === 'POST series/sync/server-to-client')).toEqual([]);
      expect(engine.getLists().series.toSyncFromServer).toEqual([]);
      expect(engine.getLists().series.localSynced.map((s) => s.books.length)).toEqual([4, 4, 4]);
    });

    it('is fetched when the book arrives while its series is being saved', async () => {
      const f = fake({ local: [], server: [summary('b1')] });
      f.ports.request = ((inner) => async (k: string, i: unknown) =>
        k === 'POST series/synced' ? (await inner(k, i), { series: [linked('s1')], tombstones: [] }) : inner(k, i))(f.ports.request);
      const engine = createSyncEngine(f.ports);
      await engine.refreshAll();
      // The series is saved here before its book: it is stored without the link.
      const release = f.hold('sync_save_series');
      const series = engine.series.download('s1');
      await new Promise((r) => setTimeout(r, 0));
      expect(await engine.books.download('b1')).toBe(true);
      release();
      expect(await series).toBe(true);
      expect(engine.getLists().series.toSyncFromServer.map((c) => [c.id, c.books])).toEqual([['s1', ['b1']]]);
    });
  });
});

describe('the download of a long book', () => {
  // A book of `sizes.length` versions on the service, the text of version i `sizes[i]` characters long.
  function longBook(sizes: number[]) {
    const book = summary('b1');
    book.chapters = sizes.map((_, i) => ({ id: `c${i}`, name: `c${i}`, lastUpdate: 100, contents: [{ id: `v${i}`, lastUpdate: 100, version: 2, digest: `d${i}` }], info: null }));
    const f = fake({ local: [], server: [book] });
    const texts: string[][] = [];
    f.ports.request = ((inner) => async (k: string, i: unknown) => {
      if (k !== 'POST book/sync/server-to-client') return inner(k, i);
      await inner(k, i);
      const ids: string[] = (i as { bookToSync: { chapterContents: string[] } }).bookToSync.chapterContents;
      if (ids.length) texts.push(ids);
      const doc = (n: number) => ({ type: 'doc', content: [{ type: 'text', text: 'x'.repeat(n) }] });
      return { zorvBooks: [{ book_id: 'b1' }], chapterContents: ids.map((id) => ({ content_id: id, content: doc(sizes[Number(id.slice(1))]) })) };
    })(f.ports.request);
    return { f, texts };
  }
  const kMiB = 1024 * 1024;

  const cases = [
    { name: 'forty chapters of a hundred thousand characters', sizes: Array<number>(40).fill(100_000) },
    { name: 'a serial of five hundred long chapters', sizes: Array<number>(500).fill(150_000) },
    { name: 'short chapters, and a few of several megabytes', sizes: Array.from({ length: 300 }, (_, i) => (i % 140 === 5 ? 3 * kMiB : 2_000)) },
  ];
  it.each(cases)('brings $name in parts of about a megabyte of text, each version once and in order', async ({ sizes }) => {
    const { f, texts } = longBook(sizes);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(await engine.books.download('b1')).toBe(true);
    expect(names(f.calls).filter((n) => n === 'GET book/sync/download')).toEqual([]);
    expect(texts.flat()).toEqual(sizes.map((_, i) => `v${i}`));
    // Each part is sized from the texts before it: only a version far larger than those (whose
    // size nothing tells in advance) takes its part past the bound.
    for (const ids of texts) {
      const each = ids.map((id) => sizes[Number(id.slice(1))]);
      const chars = each.reduce((n, x) => n + x, 0);
      expect(chars - Math.max(...each), `${ids.length} versions, ${chars} characters`).toBeLessThanOrEqual(kMiB);
    }
    // The book without its texts is saved first; each part of texts is received as a refresh receives it.
    const saves = names(f.calls).filter((n) => n === 'sync_save_book' || n === 'sync_book_to_client');
    expect(saves).toEqual(['sync_save_book', ...texts.map(() => 'sync_book_to_client')]);
    expect(engine.getLists().books.serverOnly).toEqual([]);
  });

  it('stops at a part that fails, the book left where it was', async () => {
    const { f, texts } = longBook(Array<number>(60).fill(200_000));
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    let received = 0;
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) => {
      if (c === 'sync_book_to_client' && ++received === 2) throw new Error('disk full');
      return inner(c, a);
    })(f.ports.invoke);
    expect(await engine.books.download('b1')).toBe(false);
    expect(texts.length).toBe(2);
    expect(engine.getLists().books.serverOnly.map((b) => b.id)).toEqual(['b1']);
  });
});

describe('the first download of a large library', () => {
  it('compares each book it brings alone, and leaves the lists a full rebuild makes', async () => {
    const server = Array.from({ length: 300 }, (_, i) => summary(`b${i}`, i === 3 ? 200 : 100));
    // A third already here, one of them older here than on the service; one book here alone.
    const f = fake({ local: [...server.slice(0, 100).map((b) => summary(b.id)), summary('mine')], server });
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    const byId = (list: { id: string }[]) => [...list].sort((a, b) => a.id.localeCompare(b.id));
    for (const id of ['b100', 'b250', 'b299']) {
      vi.mocked(compareBooks).mockClear();
      expect(await engine.books.download(id)).toBe(true);
      expect(vi.mocked(compareBooks).mock.calls.length).toBeLessThanOrEqual(2);
      const lists = engine.getLists().books;
      const full = deriveBookLists(lists.serverSynced, lists.localSynced);
      for (const name of ['toSyncFromServer', 'toSyncToServer', 'serverOnly', 'localOnly'] as const) expect(byId(lists[name]), name).toEqual(byId(full[name]));
    }
    expect(engine.getLists().books.toSyncFromServer.map((c) => c.id)).toEqual(['b3']);
    expect(engine.getLists().books.localOnly.map((b) => b.id)).toEqual(['mine']);
    expect(engine.getLists().books.serverOnly).toHaveLength(197);
  });
});

// The last release's service, as its own binary answered (tests/service/sync/last_release): its
// series summary lists notes with no digest, it states no exchange version, and it keeps the later
// of two notes whatever bases come with them.
const lastRelease = JSON.parse(readFileSync(join(__dirname, '../../../tests/service/sync/last_release/synced_answers.json'), 'utf8'));

describe('against a service of an earlier release', () => {
  it("takes the service's note before sending its own changed one, keeps both and tells the writer once", async () => {
    const recorded = lastRelease.series.body;
    const there = recorded.series[0] as SyncedSeries;
    const noteId = (there.notes[0] as { id: string }).id;
    const note = (digest: string, base: string | null, id = noteId, name = 'Note de série') => ({ id, name, lastUpdate: 1790000300, digest, base });
    let merged = false;
    const f = fake();
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) => {
      const answer = await inner(c, a);
      if (c === 'get_synced_series')
        return [{ ...there, notes: merged ? [note('mine', 'theirs'), note('theirs', null, 'copy', 'Note de série (copie en conflit, …)')] : [note('mine', 'before')] }];
      if (c === 'sync_series_to_client') merged = true;
      if (c === 'sync_series_to_server') return { series: [{ seriesId: there.id }], notes: [{ note_id: noteId }, { note_id: 'copy' }] };
      if (c === 'get_row_bases') return {};
      return answer;
    })(f.ports.invoke);
    f.ports.request = ((inner) => async (k: string, i: unknown) => {
      const answer = await inner(k, i);
      if (k === 'POST series/synced') return recorded;
      if (k === 'POST series/sync/server-to-client') return { series: [], notes: [{ note_id: noteId }] };
      return answer;
    })(f.ports.request);
    const told: unknown[] = [];
    f.ports.showConflict = (c) => told.push(c);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(await engine.series.syncToServer(there.id)).toBe(true);
    expect(names(f.calls).slice(-8, -1)).toEqual([
      'POST series/sync/server-to-client',
      'sync_series_to_client',
      'get_synced_series',
      'sync_series_to_server',
      'get_row_bases',
      'PATCH series/sync/client-to-server',
      'record_synced_rows',
    ]);
    expect(bodies(f.calls, 'POST series/sync/server-to-client')[0].seriesToSync.notes).toEqual([noteId]);
    expect(bodies(f.calls, 'PATCH series/sync/client-to-server')[0].bases).toEqual({ [noteId]: 'theirs', copy: null });
    expect(bodies(f.calls, 'record_synced_texts').at(-1).data.notes).toEqual([{ id: noteId, digest: 'mine' }, { id: 'copy', digest: 'theirs' }]);
    expect(told).toEqual([{ kind: 'note', name: 'Note de série' }]);
    expect(f.errors).toEqual(['bookCard.serviceTooOld']);
  });

  it('sends a text changed within the second of its last exchange to a service that gives no digests, after merging the service\'s', async () => {
    // The book as the last release's service summarises it, less the digests a release before it lacked.
    const recorded = lastRelease.books.body.books[0] as SyncedBook;
    const strip = (b: SyncedBook): SyncedBook => ({ ...b, chapters: b.chapters.map((c) => ({ ...c, contents: c.contents.map(({ digest: _d, base: _b, ...x }) => x as SyncedContent) })) });
    const server = strip(recorded);
    const chapter = recorded.chapters[0];
    const version = chapter.contents[0];
    // Changed here within the second the service's text was last taken: the same time.
    const local = (digest: string, base: string, extra: SyncedBook['chapters'] = []): SyncedBook => ({
      ...recorded,
      chapters: [{ ...chapter, contents: [{ ...version, digest, base }] }, ...recorded.chapters.slice(1), ...extra],
    });
    const copy = { id: 'copy-ch', name: `${chapter.name} (copie en conflit, …)`, lastUpdate: version.lastUpdate, info: null, contents: [{ id: 'copy-v', version: 1, lastUpdate: version.lastUpdate, digest: 'theirs', base: null }] };
    let merged = false;
    const f = fake({ server: [server] });
    f.service.version = undefined;
    f.ports.invoke = ((inner) => async (c: string, a?: Record<string, unknown>) => {
      const answer = await inner(c, a);
      if (c === 'get_synced_books') return [merged ? local('mine', 'theirs', [copy]) : local('mine', version.digest)];
      if (c === 'sync_book_to_client') merged = true;
      if (c === 'get_row_bases') return {};
      return answer;
    })(f.ports.invoke);
    const told: unknown[] = [];
    f.ports.showConflict = (c) => told.push(c);
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(engine.getLists().books.toSyncToServer.map((c) => c.chapterContents)).toEqual([[version.id]]);
    expect(await engine.books.syncToServer(recorded.id)).toBe(true);
    expect(bodies(f.calls, 'POST book/sync/server-to-client')[0].bookToSync.chapterContents).toEqual([version.id]);
    const sent = bodies(f.calls, 'sync_book_to_server')[0].data;
    expect([sent.chapters, sent.chapterContents]).toEqual([['copy-ch'], [version.id, 'copy-v']]);
    expect(bodies(f.calls, 'PATCH book/sync/client-to-server')[0].bases).toEqual({ [version.id]: 'theirs', 'copy-v': null });
    expect(told).toEqual([{ kind: 'chapter', name: chapter.name }]);
  });
});

describe('a store from a release before the texts\' bases', () => {
  it('records the texts untouched since that release\'s last exchange, so they take the service\'s with no copy; one written after keeps both', async () => {
    const book = (texts: [string, number, string, number][], bases: (string | null)[]) => {
      const b = summary('b1');
      b.chapters[0].contents = texts.map(([id, version, digest, lastUpdate], i) => ({ id, version, digest, lastUpdate, base: bases[i] }));
      return b;
    };
    // v1 written before that release's last exchange (at 1000), v2 after it, v3 later than the
    // service's (it had not reached the service).
    const local = book([['v1', 1, 'old1', 900], ['v2', 2, 'mine2', 1100], ['v3', 3, 'mine3', 950]], [null, null, null]);
    const server = book([['v1', 1, 'new1', 1200], ['v2', 2, 'theirs2', 1200], ['v3', 3, 'theirs3', 800]], [null, null, null]);
    const f = fake({ local: [local], server: [server] });
    let forgotten = 0;
    f.ports.legacyLastExchange = () => (forgotten ? null : 1000);
    f.ports.forgetLegacyLastExchange = () => forgotten++;
    const engine = createSyncEngine(f.ports);
    await engine.refreshAll();
    expect(bodies(f.calls, 'record_synced_texts')[0].data).toEqual({ contents: [{ id: 'v1', digest: 'old1' }], notes: [] });
    expect(engine.getLists().books.toSyncFromServer.map((c) => c.chapterContents)).toEqual([['v1']]);
    expect(engine.getLists().books.toSyncToServer.map((c) => c.chapterContents)).toEqual([['v2', 'v3']]);
    expect(forgotten).toBe(1);
    await engine.refreshAll();
    expect(bodies(f.calls, 'record_synced_texts')).toHaveLength(1);
  });
});
