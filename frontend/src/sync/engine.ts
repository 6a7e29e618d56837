// The synchronisation engine: the twelve lists, the refreshes, the transfers and the sync-all run,
// free of React so that the same code drives the window and a second machine in the tests. The
// window's SyncProvider holds one engine; its ports are the command client, the service client,
// the offline state, the alerts and localStorage.
import type { BookSyncCompare, CompleteBook, CompleteSeries, PendingTombstones, SyncState, SyncedBook, SyncedSeries, Tombstone } from '../api/commands';
import { agreedRows, bookConflicts, compareBooks, mergeKeptBoth, sameSecondRenames, seriesConflicts, textsToMergeFirst, toldCopy, untouchedTexts, type ListedCopy, type RowLists, type SeriesSyncCompare, type TextConflict } from './compare';
import { bookCompare, seriesCompare } from './readBack';
import { downloadInParts, downloadParts, newTexts, uploadParts } from './parts';
import { bookPresence, deriveBookLists, deriveSeriesLists, rederiveBookLists, withBooksKept, type Derived } from './derive';

type Keys<P extends string> = `${P}.${'uploadError' | 'downloadError' | 'syncFromServerError' | 'syncToServerError' | 'refreshError'}`;
/** The texts of failures, by translation key. */
export type SyncMessageKey = Keys<'bookCard'> | Keys<'seriesCard'> | 'homePage.errors.fetchBooksError' | 'bookCard.serviceTooOld';

export interface SyncPorts {
  /** A back-end command; rejects with its error text. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** A writing-service request by its table key ("POST books/synced"); rejects on failure. */
  request(key: string, input: unknown): Promise<unknown>;
  isOffline(): boolean;
  isDatabaseReady(): boolean;
  /** Shows a failure: the error's own text, else the text of the key. */
  showError(error: unknown, key: SyncMessageKey): void;
  /** This machine's clock, Unix seconds. */
  nowSeconds(): number;
  /** Tells the writer a text changed on both sides is kept twice (the later, and a copy). */
  showConflict?(conflict: TextConflict): void;
  /**
   * When this machine last completed an exchange under a release before the texts' bases (that
   * release kept it in the window's storage), else null; forgotten once both sides exchanged.
   */
  legacyLastExchange?(): number | null;
  forgetLegacyLastExchange?(): void;
}

export interface SideLists<S, C> extends Derived<S, C> {
  serverSynced: S[];
  localSynced: S[];
}
export type BookLists = SideLists<SyncedBook, BookSyncCompare>;
export type SeriesLists = SideLists<SyncedSeries, SeriesSyncCompare>;
export interface SyncLists {
  books: BookLists;
  series: SeriesLists;
}
export type ListName = keyof SideLists<unknown, unknown>;
export type SideName = keyof SyncLists;

const kEmpty = <S, C>(): SideLists<S, C> => ({
  serverSynced: [],
  localSynced: [],
  toSyncFromServer: [],
  toSyncToServer: [],
  serverOnly: [],
  localOnly: [],
});

/** A command or request that answers false or nothing failed. */
function failed(answer: unknown): boolean {
  return answer === false || answer === null || answer === undefined || answer === '';
}
class Refused extends Error {}
function check<T>(answer: T): T {
  if (failed(answer)) throw new Refused('');
  return answer;
}

/** Rows without the texts, which go by their digests (a long book's chapters need not travel twice). */
function withoutTexts(rows: unknown): unknown {
  if (!rows || typeof rows !== 'object') return rows;
  const { chapterContents: _contents, notes: _notes, ...rest } = rows as Record<string, unknown>;
  return rest;
}

/** The texts of a local book summary, each with its digest and the digest last exchanged. */
function textsOf(book: SyncedBook | undefined) {
  const contents = new Map<string, { digest?: string | null; base?: string | null }>();
  for (const c of book?.chapters ?? []) for (const x of c.contents ?? []) contents.set(x.id, x);
  const notes = new Map<string, { digest?: string | null; base?: string | null }>();
  for (const n of book?.notes ?? []) notes.set(n.id, n);
  return { contents, notes };
}

/** The texts that both sides now hold as `book` (this machine's summary) does. */
function exchanged(book: SyncedBook | undefined, contentIds: Iterable<string>, noteIds: Iterable<string>) {
  const { contents, notes } = textsOf(book);
  const pick = (ids: Iterable<string>, from: typeof contents) =>
    [...ids].flatMap((id) => {
      const d = from.get(id)?.digest;
      return typeof d === 'string' ? [{ id, digest: d }] : [];
    });
  return { contents: pick(contentIds, contents), notes: pick(noteIds, notes) };
}

/** A series' notes with their digests and bases (a series holds no chapter). */
const seriesTexts = (series: SyncedSeries | undefined) => ({ notes: (series?.notes ?? []) as { id: string; digest?: string | null; base?: string | null }[] }) as unknown as SyncedBook;

/** Texts equal on both sides whose last exchange this machine has not recorded yet. */
function agreed(local: SyncedBook, server: SyncedBook) {
  const contents: { id: string; digest: string }[] = [];
  const notes: { id: string; digest: string }[] = [];
  const other = textsOf(server);
  const mine = textsOf(local);
  const take = (from: typeof mine.contents, there: typeof other.contents, out: typeof contents) => {
    for (const [id, x] of from) {
      const y = there.get(id);
      if (typeof x.digest === 'string' && y?.digest === x.digest && x.base !== x.digest) out.push({ id, digest: x.digest });
    }
  };
  take(mine.contents, other.contents, contents);
  take(mine.notes, other.notes, notes);
  return { contents, notes };
}

interface SideSpec {
  cursor: 'booksCursor' | 'seriesCursor';
  summaries: string;
  synced: string;
  answerKey: 'books' | 'series';
  apply: string;
  refreshError: SyncMessageKey;
  upload: { read: (id: string) => [string, Record<string, unknown>]; key: string; body: string; error: SyncMessageKey };
  download: { key: string; param: string; save: string; error: SyncMessageKey };
  fromServer: { key: string; body: string; write: string; error: SyncMessageKey };
  toServer: { read: (entry: { id: string }) => [string, Record<string, unknown>]; key: string; body: string; error: SyncMessageKey };
}

const kBooks: SideSpec = {
  cursor: 'booksCursor',
  summaries: 'get_synced_books',
  synced: 'POST books/synced',
  answerKey: 'books',
  apply: 'apply_book_tombstones',
  refreshError: 'bookCard.refreshError',
  upload: { read: (id) => ['upload_book_to_server', { bookId: id }], key: 'POST book/sync/upload', body: 'book', error: 'bookCard.uploadError' },
  download: { key: 'GET book/sync/download', param: 'bookId', save: 'sync_save_book', error: 'bookCard.downloadError' },
  fromServer: { key: 'POST book/sync/server-to-client', body: 'bookToSync', write: 'sync_book_to_client', error: 'bookCard.syncFromServerError' },
  toServer: { read: (entry) => ['sync_book_to_server', { data: entry }], key: 'PATCH book/sync/client-to-server', body: 'book', error: 'bookCard.syncToServerError' },
};

const kSeries: SideSpec = {
  cursor: 'seriesCursor',
  summaries: 'get_synced_series',
  synced: 'POST series/synced',
  answerKey: 'series',
  apply: 'apply_series_tombstones',
  refreshError: 'seriesCard.refreshError',
  upload: { read: (id) => ['upload_series_to_server', { seriesId: id }], key: 'POST series/sync/upload', body: 'series', error: 'seriesCard.uploadError' },
  download: { key: 'GET series/sync/download', param: 'seriesId', save: 'sync_save_series', error: 'seriesCard.downloadError' },
  fromServer: { key: 'POST series/sync/server-to-client', body: 'seriesToSync', write: 'sync_series_to_client', error: 'seriesCard.syncFromServerError' },
  // The back end answers the whole series from its id.
  toServer: { read: (entry) => ['sync_series_to_server', { seriesId: entry.id }], key: 'PATCH series/sync/client-to-server', body: 'series', error: 'seriesCard.syncToServerError' },
};

const kSpecs: Record<SideName, SideSpec> = { books: kBooks, series: kSeries };

export type Action = 'upload' | 'download' | 'syncFromServer' | 'syncToServer';

export interface SideActions {
  upload(id: string): Promise<boolean>;
  download(id: string): Promise<boolean>;
  syncFromServer(id: string): Promise<boolean>;
  syncToServer(id: string): Promise<boolean>;
  syncAllToServer(): Promise<void>;
  syncAllFromServer(): Promise<void>;
  /** Both lists of this side; true when the exchange of deletion records took place. */
  refresh(options?: { errorKey?: SyncMessageKey }): Promise<boolean>;
}

export interface SyncEngine {
  getLists(): SyncLists;
  subscribe(listener: () => void): () => void;
  /** Replaces one list; a base list rebuilds the four derived lists of its side. */
  setList<K extends ListName>(side: SideName, name: K, update: (list: SideLists<never, never>[K]) => unknown[]): void;
  books: SideActions;
  series: SideActions;
  /** Both refreshes in parallel; the deletion-record time moves only when both exchanged. */
  refreshAll(options?: { errorKey?: SyncMessageKey }): Promise<boolean>;
  /** The sync-all run of the lists as they stand (does nothing while one runs). */
  syncAll(): Promise<boolean>;
  isSyncing(): boolean;
  /** A refresh, a sync-all run or a single transfer is under way. */
  isBusy(): boolean;
  /** How many refreshAll calls have ended: a waiter knows a refresh began after it looked. */
  completedRefreshes(): number;
  /** The transfers under way, as "side:id". */
  running(): string[];
  /** Tells the copies received deletions kept that no window has told yet (a start, a refresh). */
  tellUntoldCopies(): Promise<void>;
}

export function createSyncEngine(ports: SyncPorts): SyncEngine {
  let lists: SyncLists = { books: kEmpty(), series: kEmpty() };
  const listeners = new Set<() => void>();
  const inflight = new Map<string, { action: Action; done: Promise<boolean> }>();
  let syncing = false;
  let refreshing = 0;
  let rebuilds = 0;
  let refreshesEnded = 0;

  const emit = () => {
    for (const l of [...listeners]) l();
  };

  /**
   * The series lists derived from their summaries and the books each side keeps. With `only`,
   * just the entries of those series; the others keep what their transfers made of them.
   */
  function seriesDerived(series: SeriesLists, books: BookLists, only?: ReadonlySet<string>): SeriesLists {
    const fresh = deriveSeriesLists(series.serverSynced, series.localSynced, bookPresence(books.serverSynced, books.localSynced));
    if (!only) return { ...series, ...fresh };
    const pick = <C extends { id: string }>(current: C[], next: C[]) => [...current.filter((e) => !only.has(e.id)), ...next.filter((e) => only.has(e.id))];
    return { ...series, toSyncFromServer: pick(series.toSyncFromServer, fresh.toSyncFromServer), toSyncToServer: pick(series.toSyncToServer, fresh.toSyncToServer) };
  }

  /** The series whose summaries name a book that arrived on a side or left it. */
  function seriesOfMovedBooks(series: SeriesLists, before: BookLists, after: BookLists): Set<string> {
    const was = bookPresence(before.serverSynced, before.localSynced);
    const now = bookPresence(after.serverSynced, after.localSynced);
    const moved = (id: string) => was.onServer.has(id) !== now.onServer.has(id) || was.here.has(id) !== now.here.has(id);
    const out = new Set<string>();
    for (const s of [...series.serverSynced, ...series.localSynced]) if ((s.books ?? []).some((b) => moved(b.bookId))) out.add(s.id);
    return out;
  }

  /**
   * One operation's list changes, then one rebuild when a base list changed; `onlyBooks`: the
   * only books whose summaries it changed (their entries alone are derived again).
   */
  function change(side: SideName, fn: (draft: SideLists<any, any>) => void, onlyBooks?: ReadonlySet<string>): void {
    const draft = { ...lists[side] } as SideLists<any, any>;
    const before = { server: draft.serverSynced, local: draft.localSynced };
    fn(draft);
    const next: SyncLists = { ...lists, [side]: draft };
    if (draft.serverSynced !== before.server || draft.localSynced !== before.local) {
      rebuilds++;
      if (side === 'books') {
        next.books = { ...draft, ...(onlyBooks ? rederiveBookLists(draft, draft.serverSynced, draft.localSynced, onlyBooks) : deriveBookLists(draft.serverSynced, draft.localSynced)) };
        // A book that reached a side makes the series links to it sendable there.
        const touched = seriesOfMovedBooks(next.series, lists.books, next.books);
        if (touched.size) next.series = seriesDerived(next.series, next.books, touched);
      } else {
        next.series = seriesDerived(draft, next.books);
      }
    }
    lists = next;
    emit();
  }

  // What one refresh of both sides shares: the author's exchange state, kept in the author's own
  // store (so two authors of one machine never mix theirs), and the deletion records to send.
  interface Standing {
    state: SyncState;
    pending: PendingTombstones;
  }
  async function standing(): Promise<Standing> {
    const state = ((await ports.invoke('get_sync_state')) ?? {}) as Partial<SyncState>;
    const pending = ((await ports.invoke('get_pending_tombstones', { all: false })) ?? {}) as Partial<PendingTombstones>;
    return { state: { clockOffset: 0, booksCursor: 0, seriesCursor: 0, ...state }, pending: { batch: 0, tombstones: [], ...pending } };
  }

  interface Fetched {
    exchanged: boolean;
    commit: () => void;
    /** Where this side's exchange left the deletion records (exchanged only). */
    cursor?: number;
    generation?: string;
    /** The batch of this machine's own records that the service now holds. */
    sentBatch?: number;
  }

  // The latest refresh of each side; an earlier one that answers after it stores nothing (the
  // service-only refresh before the store opened must not overwrite the full one after it).
  const latestRefresh: Record<SideName, number> = { books: 0, series: 0 };
  let toldServiceTooOld = false;

  /** Reads both lists of one side; `commit` stores them (refreshAll stores books before series). */
  async function fetchSide(side: SideName, errorKey?: SyncMessageKey, shared?: Promise<Standing>): Promise<Fetched> {
    const spec = kSpecs[side];
    const ticket = ++latestRefresh[side];
    try {
      let server: unknown[] = [];
      let local: unknown[] = [];
      const out: Fetched = { exchanged: false, commit: () => {} };
      if (ports.isOffline()) {
        if (ports.isDatabaseReady()) local = (await ports.invoke(spec.summaries)) as unknown[];
      } else if (!ports.isDatabaseReady()) {
        const answer = (await ports.request(spec.synced, { lastOnlineTimestamp: 0, tombstones: [] })) as Record<string, unknown> | null;
        server = (answer?.[spec.answerKey] as unknown[]) ?? [];
      } else {
        const { state, pending } = await (shared ?? standing());
        const ask = async (cursor: number, generation: string | null | undefined, tombstones: Tombstone[]) => {
          // lastOnlineTimestamp for a service that predates the cursor (it answers a day before it).
          const body: Record<string, unknown> = { lastOnlineTimestamp: cursor, deletionCursor: cursor, tombstones };
          if (generation) body.generation = generation;
          const answer = (await ports.request(spec.synced, body)) as Record<string, unknown> | null;
          showKeptCopies(answer);
          // The service's clock orders every change: the back end stamps by it from now on, before
          // this side's rows are read.
          // With it the service's data generation: bases recorded under another one (a service
          // restored from a backup) no longer count, before anything is applied.
          const data: Record<string, unknown> = {};
          if (typeof answer?.serverTime === 'number') data.clockOffset = answer.serverTime - ports.nowSeconds();
          if (typeof answer?.generation === 'string') data.basesGeneration = answer.generation;
          if (Object.keys(data).length) await ports.invoke('set_sync_state', { data });
          // A service that states no exchange version predates the handshake and may keep the later
          // of two texts with no copy: the writer is told once.
          if (answer && typeof answer.syncVersion !== 'number' && !toldServiceTooOld) {
            toldServiceTooOld = true;
            ports.showError(null, 'bookCard.serviceTooOld');
          }
          return answer;
        };
        let answer = await ask(state[spec.cursor] ?? 0, state.generation, pending.tombstones ?? []);
        out.sentBatch = pending.batch;
        const generation = typeof answer?.generation === 'string' ? answer.generation : undefined;
        if (generation && state.generation && generation !== state.generation) {
          // A new generation: the service lost records (a restored backup). It has sent all of its
          // own; it gets all of this machine's again.
          const all = ((await ports.invoke('get_pending_tombstones', { all: true })) ?? {}) as Partial<PendingTombstones>;
          await applyDeletions(spec, answer);
          answer = await ask(typeof answer?.deletionCursor === 'number' ? answer.deletionCursor : 0, generation, all.tombstones ?? []);
          out.sentBatch = all.batch;
        }
        server = (answer?.[spec.answerKey] as unknown[]) ?? [];
        await applyDeletions(spec, answer);
        // Read after the service's deletions are applied, so that a row deleted elsewhere is not
        // listed here as one to send back.
        local = (await ports.invoke(spec.summaries)) as unknown[];
        if (side === 'books') await readCopiesToSend();
        await recordUntouched(side, local, server);
        out.exchanged = true;
        if (typeof answer?.deletionCursor === 'number') out.cursor = answer.deletionCursor;
        out.generation = typeof answer?.generation === 'string' ? answer.generation : undefined;
      }
      out.commit = () => {
        if (ticket !== latestRefresh[side]) return;
        change(side, (d) => {
          d.serverSynced = Array.isArray(server) ? server : [];
          d.localSynced = Array.isArray(local) ? local : [];
        });
      };
      return out;
    } catch (e) {
      ports.showError(e, errorKey ?? spec.refreshError);
      return { exchanged: false, commit: () => {} };
    }
  }

  async function refreshSide(side: SideName, errorKey?: SyncMessageKey): Promise<boolean> {
    const fetched = await fetchSide(side, errorKey);
    fetched.commit();
    // The other side has not taken this machine's records nor seen the generation: only the cursor.
    if (fetched.exchanged) await keep(undefined, { [kSpecs[side].cursor]: fetched.cursor });
    return fetched.exchanged;
  }

  /** Keeps where an exchange left this author's deletion records; a failure only costs a resend. */
  async function keep(generation: string | undefined, data: Record<string, unknown>): Promise<void> {
    for (const [k, v] of Object.entries(data)) if (v === undefined) delete data[k];
    if (!Object.keys(data).length && !generation) return;
    try {
      await ports.invoke('set_sync_state', { data: { ...data, ...(generation ? { generation } : {}) } });
    } catch (e) {
      ports.showError(e, 'bookCard.refreshError');
    }
  }

  /**
   * A store of a release before the texts' bases, at its first exchange: its texts exchanged as
   * they stand are recorded so (and read so by this refresh's compare), so that they make no copy.
   */
  async function recordUntouched(side: SideName, local: unknown[], server: unknown[]): Promise<void> {
    const before = ports.legacyLastExchange?.();
    if (typeof before !== 'number' || !Array.isArray(local) || !Array.isArray(server)) return;
    const there = new Map((server as { id: string }[]).map((x) => [x.id, x]));
    const all = { contents: [] as { id: string; digest: string }[], notes: [] as { id: string; digest: string }[] };
    for (const l of local as { id: string }[]) {
      const s = there.get(l.id);
      if (!s) continue;
      const mine = side === 'books' ? (l as SyncedBook) : seriesTexts(l as SyncedSeries);
      const found = untouchedTexts(mine, side === 'books' ? (s as SyncedBook) : seriesTexts(s as SyncedSeries), before);
      const ids = new Set([...found.contents, ...found.notes].map((t) => t.id));
      const { contents, notes } = textsOf(mine);
      for (const [id, x] of [...contents, ...notes]) if (ids.has(id)) x.base = x.digest;
      all.contents.push(...found.contents);
      all.notes.push(...found.notes);
    }
    await recordExchanged(all);
  }

  /** Notes that both sides hold these texts; a failure leaves them to be told apart again. */
  async function recordExchanged(texts: { contents: { id: string; digest: string }[]; notes: { id: string; digest: string }[] }) {
    if (!texts.contents.length && !texts.notes.length) return;
    try {
      await ports.invoke('record_synced_texts', { data: texts });
    } catch {
      // Not recorded, the texts look changed here: the next exchange sends them, and the service
      // finds them equal.
    }
  }

  /** Notes that both sides hold these rows as sent or taken; a failure leaves them to go by time. */
  async function recordRows(rows: unknown): Promise<void> {
    try {
      await ports.invoke('record_synced_rows', { data: withoutTexts(rows) });
    } catch {
      // Without a base the next exchange of these rows goes whole by their times.
    }
  }

  /** Notes that both sides hold these rows alike (read here, recorded as they stand). */
  async function recordAgreedRows(side: SideName, id: string, rows: RowLists): Promise<void> {
    const onlyRows = Object.values(rows).flat();
    if (!onlyRows.length) return;
    try {
      const [cmd, args] = kSpecs[side].toServer.read(side === 'books' ? bookCompare(id, rows) : seriesCompare(id, rows));
      const held = await ports.invoke(cmd, args);
      if (held && typeof held === 'object') await ports.invoke('record_synced_rows', { data: { ...(withoutTexts(held) as object), onlyRows } });
    } catch {
      // Not recorded, the rows are told apart again at the next refresh.
    }
  }

  /** The rows as last exchanged, by id; none known (or none readable), the rows go by their times. */
  async function rowBasesOf(rows: unknown): Promise<Record<string, unknown>> {
    try {
      const bases = await ports.invoke('get_row_bases', { data: withoutTexts(rows) });
      return bases && typeof bases === 'object' ? (bases as Record<string, unknown>) : {};
    } catch {
      return {};
    }
  }

  /** The fields a merge found changed on both sides (the later value kept), each told once. */
  /**
   * Applies the service's deletion records here; the copies they keep of what this machine typed
   * are told from the store's record of them, so that one a killed window never drew is told at
   * the next refresh or start.
   */
  async function applyDeletions(spec: SideSpec, answer: Record<string, unknown> | null): Promise<void> {
    try {
      await ports.invoke(spec.apply, { tombstones: (answer?.tombstones as Tombstone[]) ?? [] });
    } finally {
      await tellUntoldCopies();
    }
  }

  // Books of their own that received deletions made here of books kept on both sides: sent as any
  // book is, by the sync-all run, so that what they keep reaches the service and every machine.
  let copiesToSend = new Set<string>();
  async function readCopiesToSend(): Promise<void> {
    try {
      const ids = await ports.invoke('list_copies_to_send');
      copiesToSend = new Set(Array.isArray(ids) ? ids.filter((x): x is string => typeof x === 'string') : []);
    } catch {
      // Read again at the next refresh.
    }
  }

  // One telling at a time: two sides refreshing together list the same copies.
  let telling: Promise<void> = Promise.resolve();
  function tellUntoldCopies(): Promise<void> {
    const run = telling.then(async () => {
      let untold: unknown;
      try {
        untold = await ports.invoke('list_untold_copies');
      } catch {
        return; // told at the next refresh or start
      }
      if (!Array.isArray(untold) || untold.length === 0) return;
      const ids: string[] = [];
      for (const c of untold as (ListedCopy & { id?: unknown })[]) {
        if (typeof c?.id !== 'string') continue;
        ids.push(c.id);
        const told = toldCopy(c, true);
        if (told) ports.showConflict?.(told);
      }
      await ports.invoke('mark_copies_told', { ids }).catch(() => {});
    });
    telling = run.catch(() => {});
    return telling;
  }

  /** The copies the service kept of texts a deletion's machine had not seen (its `synced` answer). */
  function showKeptCopies(answer: unknown): void {
    const listed = (answer as { keptCopies?: unknown } | null)?.keptCopies;
    if (!Array.isArray(listed)) return;
    for (const c of listed as ListedCopy[]) {
      const told = toldCopy(c, true);
      if (told) ports.showConflict?.(told);
    }
  }

  /**
   * The copies the service kept of texts both sides changed, as it lists them (`textConflicts`);
   * false when it lists none (a service before the list: the driver judges from the summaries).
   */
  function showTextConflicts(answer: unknown): boolean {
    const listed = (answer as { textConflicts?: unknown } | null)?.textConflicts;
    if (!Array.isArray(listed)) return false;
    for (const c of listed as ListedCopy[]) {
      const told = toldCopy(c, false);
      if (told) ports.showConflict?.(told);
    }
    return true;
  }

  function showRowConflicts(answer: unknown): void {
    const listed = (answer as { rowConflicts?: unknown } | null)?.rowConflicts;
    if (!Array.isArray(listed)) return;
    for (const c of listed as { name?: unknown; field?: unknown }[])
      if (typeof c?.field === 'string') ports.showConflict?.({ kind: 'field', name: typeof c.name === 'string' ? c.name : '', field: c.field });
  }

  /** One transfer at a time per book or series: a second call joins the first or waits for it. */
  function exclusive(side: SideName, id: string, action: Action, run: () => Promise<boolean>): Promise<boolean> {
    const key = `${side}:${id}`;
    const current = inflight.get(key);
    if (current && current.action === action) return current.done;
    const done = (async () => {
      if (current) await current.done;
      return run();
    })().finally(() => {
      if (inflight.get(key)?.done === done) inflight.delete(key);
    });
    inflight.set(key, { action, done });
    return done;
  }

  function actions(side: SideName): SideActions {
    const spec = kSpecs[side];
    const guarded = (action: Action, errorKey: SyncMessageKey, body: (id: string) => Promise<boolean>) => (id: string) => {
      if (ports.isOffline()) return Promise.resolve(false);
      return exclusive(side, id, action, async () => {
        try {
          return await body(id);
        } catch (e) {
          ports.showError(e instanceof Refused ? null : e, errorKey);
          return false;
        }
      });
    };
    const keptBooks = () => (side === 'series' ? bookPresence(lists.books.serverSynced, lists.books.localSynced) : null);
    const moveToBoth = (from: 'localOnly' | 'serverOnly', id: string, kept: ReturnType<typeof keptBooks>) =>
      change(side, (d) => {
        const summary = d[from].find((s: { id: string }) => s.id === id);
        d[from] = d[from].filter((s: { id: string }) => s.id !== id);
        if (summary) {
          // Into both synced lists, once: the local-only summary is already in the local one. The
          // side that received a series stored only its links to books it keeps.
          const add = (list: { id: string }[], copy: unknown) => (list.some((s) => s.id === id) ? list : [...list, copy]);
          d.localSynced = add(d.localSynced, kept && from === 'serverOnly' ? withBooksKept(summary, kept.here) : summary);
          d.serverSynced = add(d.serverSynced, kept && from === 'localOnly' ? withBooksKept(summary, kept.onServer) : summary);
        }
      }, side === 'books' ? new Set([id]) : undefined);
    const drop = (from: 'toSyncFromServer' | 'toSyncToServer', id: string) =>
      change(side, (d) => {
        d[from] = d[from].filter((s: { id: string }) => s.id !== id);
      });
    const entry = (from: 'toSyncFromServer' | 'toSyncToServer', id: string) =>
      (lists[side][from] as { id: string }[]).find((e) => e.id === id);
    /** This side's summary of `id` as the store holds it now. */
    const readSummary = async (id: string) =>
      ((await ports.invoke(spec.summaries)) as { id: string }[] | null)?.find((x) => x.id === id) as SyncedBook | SyncedSeries | undefined;
    /** The same, or the lists' one when the read fails. */
    const summaryHere = async (id: string): Promise<SyncedBook | SyncedSeries | undefined> => {
      try {
        return await readSummary(id);
      } catch {
        // The lists' summary: a text typed since they were read is refused by the check.
        return (lists[side].localOnly as { id: string }[]).find((x) => x.id === id) as SyncedBook | SyncedSeries | undefined;
      }
    };

    const upload = guarded('upload', spec.upload.error, async (id) => {
      // The books the service keeps before it stores the series: a book arriving meanwhile is
      // compared again rather than taken as linked.
      const kept = keptBooks();
      // Its texts as they stand before they are read to be sent, not as the lists last saw them
      // (they may predate the book, or a text typed since): once the service took them, both
      // sides hold these. One typed after this read is refused by the back end's check.
      const before = await summaryHere(id);
      const [cmd, args] = spec.upload.read(id);
      const whole = check(await ports.invoke(cmd, args)) as CompleteBook | CompleteSeries;
      // A book too large for one request: the rest of its texts follow as rows of the book.
      const [first, ...rest] = side === 'books' ? uploadParts(whole as CompleteBook) : [whole];
      // The service lists such a book to no machine until its last part has come.
      check(await ports.request(spec.upload.key, { [spec.upload.body]: first, ...(rest.length ? { inParts: true } : {}) }));
      for (const [at, part] of rest.entries())
        check(await ports.request(kBooks.toServer.key, { book: part, bases: newTexts(part as CompleteBook), ...(at === rest.length - 1 ? { lastPart: true } : {}) }));
      await recordRows(whole);
      const sent = side === 'books' ? (before as SyncedBook | undefined) : seriesTexts(before as SyncedSeries | undefined);
      const all = textsOf(sent);
      await recordExchanged(exchanged(sent, all.contents.keys(), all.notes.keys()));
      moveToBoth('localOnly', id, kept);
      return true;
    });
    const download = guarded('download', spec.download.error, async (id) => {
      const kept = keptBooks();
      // A book too large for one answer comes in parts: the book without its texts is saved,
      // then its texts are received a part at a time, as a refresh receives them.
      const parts = side === 'books' ? downloadParts((lists.books.serverOnly as SyncedBook[]).find((b) => b.id === id)) : null;
      let whole: unknown;
      if (parts) {
        whole = await downloadInParts(
          parts,
          async (listed) => check(await ports.request(kBooks.fromServer.key, { bookToSync: listed })),
          async (rows) => check(await ports.invoke(spec.download.save, { data: rows })),
          async (rows) => check(await ports.invoke(kBooks.fromServer.write, { data: rows })),
        );
      } else {
        whole = check(await ports.request(spec.download.key, { [spec.download.param]: id }));
        check(await ports.invoke(spec.download.save, { data: whole }));
      }
      await recordRows(whole);
      moveToBoth('serverOnly', id, kept);
      // A book that landed here is listed at once in the series kept here that name it: their
      // links to it come now, not at the next refresh.
      if (side === 'books') await linkSeriesOf(id);
      return true;
    });
    const syncFromServer = guarded('syncFromServer', spec.fromServer.error, async (id) => {
      const listed = entry('toSyncFromServer', id);
      if (!listed) throw new Refused('');
      const rows = check(await ports.request(spec.fromServer.key, { [spec.fromServer.body]: listed }));
      // The back end merges each row changed on both sides field by field against what it last
      // exchanged, and names the fields both changed.
      const written = check(await ports.invoke(spec.fromServer.write, { data: rows }));
      showRowConflicts(written);
      if (side === 'books') {
        const local = (lists.books.localSynced as SyncedBook[]).find((b) => b.id === id);
        const server = (lists.books.serverSynced as SyncedBook[]).find((b) => b.id === id);
        if (local && server) for (const c of sameSecondRenames(local, server)) if ((listed as BookSyncCompare).chapters.includes(c.id)) ports.showConflict?.(c.conflict);
      }
      // Rows merged here hold fields the service lacks: they go up in the same exchange.
      const back = (written as { sendBack?: Record<string, string[]> } | null)?.sendBack;
      if (back && Object.keys(back).length) await sendListed(id, side === 'books' ? bookCompare(id, back) : seriesCompare(id, back), false);
      drop('toSyncFromServer', id);
      return true;
    });
    /** Takes from the service the rows its answer says it holds fields of its own in. */
    async function takeBack(id: string, answer: unknown): Promise<void> {
      const back = (answer as { sendBack?: Record<string, string[]> } | null)?.sendBack;
      if (!back || typeof back !== 'object' || !Object.values(back).some((ids) => Array.isArray(ids) && ids.length)) return;
      const listed = side === 'books' ? bookCompare(id, back) : seriesCompare(id, back);
      const rows = check(await ports.request(spec.fromServer.key, { [spec.fromServer.body]: listed }));
      showRowConflicts(check(await ports.invoke(spec.fromServer.write, { data: rows })));
    }
    /**
     * The texts changed here that the service holds with no digest (a service of an earlier
     * release, which keeps the later of two texts whatever was last exchanged): the service's are
     * taken first and merged here, where both are kept when both changed (the writer is told), so
     * that what goes up holds both. This side's summary as it then stands; none when nothing was
     * to merge.
     */
    async function mergeFirst(id: string): Promise<SyncedBook | SyncedSeries | undefined> {
      const local = (lists[side].localSynced as { id: string }[]).find((x) => x.id === id);
      const server = (lists[side].serverSynced as { id: string }[]).find((x) => x.id === id);
      const texts = side === 'books' ? textsToMergeFirst(local as SyncedBook, server as SyncedBook) : textsToMergeFirst(seriesTexts(local as SyncedSeries), seriesTexts(server as SyncedSeries));
      if (!texts.length) return undefined;
      const contents = texts.filter((t) => t.kind === 'chapter').map((t) => t.serverId);
      const notes = texts.filter((t) => t.kind === 'note').map((t) => t.serverId);
      const listed = side === 'books' ? bookCompare(id, { chapterContents: contents, notes }) : seriesCompare(id, { notes });
      const rows = check(await ports.request(spec.fromServer.key, { [spec.fromServer.body]: listed }));
      showRowConflicts(check(await ports.invoke(spec.fromServer.write, { data: rows })));
      const fresh = await readSummary(id);
      const now = textsOf(side === 'books' ? (fresh as SyncedBook) : seriesTexts(fresh as SyncedSeries));
      for (const t of texts) if (mergeKeptBoth(t, (t.kind === 'chapter' ? now.contents : now.notes).get(t.id))) ports.showConflict?.({ kind: t.kind, name: t.name });
      return fresh;
    }
    /** Sends the rows `listed` names; `tellTexts`: the texts both sides changed are told of. */
    async function sendListed(id: string, listed: BookSyncCompare | SeriesSyncCompare, tellTexts: boolean): Promise<void> {
      const merged = await mergeFirst(id);
      if (merged && side === 'books') {
        // What is left to send once the service's texts are merged here (a copy they made among it).
        const server = (lists.books.serverSynced as SyncedBook[]).find((b) => b.id === id);
        const again = server ? compareBooks(merged as SyncedBook, server, true) : null;
        if (!again) return;
        listed = again;
      }
      const [cmd, args] = spec.toServer.read(listed);
      const rows = check(await ports.invoke(cmd, args));
      // Each row goes with the row as this machine last exchanged it: the service keeps its own
      // newer value of every field this machine did not change.
      const rowBases = await rowBasesOf(rows);
      if (side === 'books') {
        // Each text goes with the digest this machine last exchanged: the service keeps both texts
        // where it changed there too.
        const book = listed as BookSyncCompare;
        const local = (merged as SyncedBook | undefined) ?? (lists.books.localSynced as SyncedBook[]).find((b) => b.id === id);
        const server = (lists.books.serverSynced as SyncedBook[]).find((b) => b.id === id);
        const texts = textsOf(local);
        const bases: Record<string, string | null> = {};
        for (const c of book.chapterContents) bases[c] = texts.contents.get(c)?.base ?? null;
        for (const n of book.notes) bases[n] = texts.notes.get(n)?.base ?? null;
        const answer = check(await ports.request(spec.toServer.key, { [spec.toServer.body]: rows, bases, rowBases }));
        showRowConflicts(answer);
        // Told as soon as the service kept them, before this side's writes: a window that ends
        // during those has still told of every copy made.
        if (!showTextConflicts(answer) && tellTexts && local && server) for (const conflict of bookConflicts(local, server)) ports.showConflict?.(conflict);
        await recordRows(rows);
        // This side's texts count as exchanged before it takes back what the service kept in
        // their place (a conflict's other text, and its copy): the texts then meet as changed
        // there only.
        await recordExchanged(exchanged(local, book.chapterContents, book.notes));
        await takeBack(id, answer);
      } else {
        // The series goes whole: every note with the digest this machine last exchanged, so that
        // one not changed here is kept as the service holds it, and one changed on both is kept twice.
        const local = (merged as SyncedSeries | undefined) ?? (lists.series.localSynced as SyncedSeries[]).find((s) => s.id === id);
        const server = (lists.series.serverSynced as SyncedSeries[]).find((s) => s.id === id);
        const texts = textsOf(seriesTexts(local));
        const bases: Record<string, string | null> = {};
        for (const [noteId, n] of texts.notes) bases[noteId] = n.base ?? null;
        const answer = check(await ports.request(spec.toServer.key, { [spec.toServer.body]: rows, bases, rowBases }));
        showRowConflicts(answer);
        if (!showTextConflicts(answer) && tellTexts && local && server) for (const conflict of seriesConflicts(local, server)) ports.showConflict?.(conflict);
        await recordRows(rows);
        await recordExchanged(exchanged(seriesTexts(local), [], texts.notes.keys()));
        await takeBack(id, answer);
      }
    }
    const toServer = guarded('syncToServer', spec.toServer.error, async (id) => {
      const listed = entry('toSyncToServer', id);
      if (!listed) {
        // A series no longer listed has nothing left to send.
        if (side === 'series') return true;
        throw new Refused('');
      }
      await sendListed(id, listed as BookSyncCompare | SeriesSyncCompare, true);
      drop('toSyncToServer', id);
      return true;
    });
    const each = async (list: { id: string }[], fn: (id: string) => Promise<boolean>) => {
      for (const e of [...list]) await fn(e.id);
    };
    return {
      upload,
      download,
      syncFromServer,
      syncToServer: toServer,
      syncAllToServer: () => each(lists[side].toSyncToServer, toServer),
      syncAllFromServer: () => each(lists[side].toSyncFromServer, syncFromServer),
      refresh: (options) => refreshSide(side, options?.errorKey),
    };
  }

  const books = actions('books');
  const series = actions('series');

  /**
   * Takes the links of the series kept here to a book that just landed here. A series that lacks
   * nothing else takes them from the service's summary, which holds every field of a link: a first
   * download of many books asks the service nothing more for their series.
   */
  async function linkSeriesOf(bookId: string): Promise<void> {
    const here = new Set((lists.series.localSynced as SyncedSeries[]).map((s) => s.id));
    const waiting = (lists.series.toSyncFromServer as SeriesSyncCompare[]).filter((c) => here.has(c.id) && c.books.includes(bookId));
    for (const c of waiting) if (!(await linkFromSummary(c))) await series.syncFromServer(c.id);
  }
  async function linkFromSummary(c: SeriesSyncCompare): Promise<boolean> {
    const onlyLinks = Object.entries(c).every(([key, list]) => key === 'id' || key === 'books' || (Array.isArray(list) && list.length === 0));
    const summary = (lists.series.serverSynced as SyncedSeries[]).find((s) => s.id === c.id);
    const links = (summary?.books ?? []).filter((b) => c.books.includes(b.bookId));
    if (!onlyLinks || links.length !== c.books.length) return false;
    const seriesBooks = links.map((b) => ({ seriesId: c.id, bookId: b.bookId, bookOrder: b.order, lastUpdate: b.lastUpdate }));
    const none: never[] = [];
    const rows = {
      series: none, seriesBooks, seriesCharacters: none, seriesCharacterAttributes: none, seriesWorlds: none, seriesWorldElements: none,
      seriesLocations: none, seriesLocationElements: none, seriesLocationSubElements: none, seriesSpells: none, seriesSpellTags: none,
    };
    try {
      if (failed(await ports.invoke(kSpecs.series.fromServer.write, { data: rows }))) return false;
    } catch {
      return false;
    }
    await recordRows(rows);
    change('series', (d) => {
      d.localSynced = (d.localSynced as SyncedSeries[]).map((s) =>
        s.id === c.id ? { ...s, books: [...(s.books ?? []).filter((b) => !c.books.includes(b.bookId)), ...links] } : s,
      );
    });
    return true;
  }

  /** The loops of one sync-all run, each from its list as it stands now. */
  function startRuns(): Promise<unknown>[] {
    const { books: bl, series: sl } = lists;
    const runs: Promise<unknown>[] = [];
    if (bl.toSyncToServer.length) runs.push(books.syncAllToServer());
    if (bl.toSyncFromServer.length) runs.push(books.syncAllFromServer());
    if (sl.toSyncToServer.length) runs.push(series.syncAllToServer());
    if (sl.toSyncFromServer.length) runs.push(series.syncAllFromServer());
    // A series has no card to move it by hand: one kept on one side only is moved here; and a
    // book of its own a received deletion made, which the writer never chose to keep here alone.
    const oneSided = [
      ...bl.localOnly.filter((b) => copiesToSend.has(b.id)).map((b) => () => books.upload(b.id)),
      ...sl.localOnly.map((s) => () => series.upload(s.id)),
      ...sl.serverOnly.map((s) => () => series.download(s.id)),
    ];
    if (oneSided.length)
      runs.push(
        (async () => {
          for (const move of oneSided) await move();
        })(),
      );
    return runs;
  }

  return {
    tellUntoldCopies,
    getLists: () => lists,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setList(side, name, update) {
      change(side, (d) => {
        d[name] = update(d[name] as never) as never;
      });
    },
    books,
    series,
    async refreshAll(options) {
      refreshing++;
      const [b, s] = await (async () => {
        const online = !ports.isOffline() && ports.isDatabaseReady();
        const shared = online ? standing() : undefined;
        // A failure here is each side's own (both report it once through their refresh).
        shared?.catch(() => {});
        return Promise.all([fetchSide('books', options?.errorKey, shared), fetchSide('series', options?.errorKey, shared)]);
      })().finally(() => {
        refreshing--;
        refreshesEnded++;
      });
      // Books first: the series lists depend on which books each side keeps.
      b.commit();
      s.commit();
      if (b.exchanged) {
        // Texts that reached both sides by another way (an edit on the service mirrored here).
        const server = new Map((lists.books.serverSynced as SyncedBook[]).map((x) => [x.id, x]));
        const all = { contents: [] as { id: string; digest: string }[], notes: [] as { id: string; digest: string }[] };
        for (const l of lists.books.localSynced as SyncedBook[]) {
          const there = server.get(l.id);
          if (!there) continue;
          const a = agreed(l, there);
          all.contents.push(...a.contents);
          all.notes.push(...a.notes);
        }
        if (s.exchanged) {
          const serverSeries = new Map((lists.series.serverSynced as SyncedSeries[]).map((x) => [x.id, x]));
          for (const l of lists.series.localSynced as SyncedSeries[]) {
            const there = serverSeries.get(l.id);
            if (there) all.notes.push(...agreed(seriesTexts(l), seriesTexts(there)).notes);
          }
        }
        await recordExchanged(all);
        for (const l of lists.books.localSynced as SyncedBook[]) {
          const there = server.get(l.id);
          if (there) await recordAgreedRows('books', l.id, agreedRows(l, there));
        }
        if (s.exchanged) {
          const serverSeries = new Map((lists.series.serverSynced as SyncedSeries[]).map((x) => [x.id, x]));
          for (const l of lists.series.localSynced as SyncedSeries[]) {
            const there = serverSeries.get(l.id);
            if (there) await recordAgreedRows('series', l.id, agreedRows(l, there));
          }
        }
      }
      // Each side keeps the cursor its exchange reached. This machine's own records count as sent
      // only when both sides took them, and a generation only when both saw it: a record made
      // while the exchange ran, or one whose exchange failed, is sent again next time.
      if (b.exchanged && s.exchanged) {
        ports.forgetLegacyLastExchange?.();
        const generation = b.generation === s.generation ? b.generation : undefined;
        await keep(generation, { booksCursor: b.cursor, seriesCursor: s.cursor, sentBatch: Math.min(b.sentBatch ?? 0, s.sentBatch ?? 0) });
      } else if (b.exchanged || s.exchanged) {
        const one = b.exchanged ? b : s;
        await keep(undefined, { [kSpecs[b.exchanged ? 'books' : 'series'].cursor]: one.cursor });
      }
      return b.exchanged && s.exchanged;
    },
    async syncAll() {
      if (syncing) return false;
      const runs = startRuns();
      if (!runs.length) return false;
      syncing = true;
      try {
        // Lists rebuilt while a run was under way (the other side's refresh ending, a download)
        // are run again at once: the change that would have started them came while this run
        // kept a second one from starting.
        for (let seen = rebuilds; ; seen = rebuilds) {
          await Promise.all(runs.splice(0));
          if (rebuilds === seen) break;
          runs.push(...startRuns());
          if (!runs.length) break;
        }
      } finally {
        syncing = false;
      }
      return true;
    },
    isSyncing: () => syncing,
    isBusy: () => syncing || refreshing > 0 || inflight.size > 0,
    completedRefreshes: () => refreshesEnded,
    running: () => [...inflight.keys()],
  };
}
