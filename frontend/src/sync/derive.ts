// The lists derived from the two sides' summaries, and the status a book card shows.
import type { BookSyncCompare, SyncedBook, SyncedSeries } from '../api/commands';
import { compareBooks, compareSeries, type SeriesSyncCompare } from './compare';

export interface Derived<S, C> {
  toSyncFromServer: C[];
  toSyncToServer: C[];
  serverOnly: S[];
  localOnly: S[];
}

/** `compare(a, b, toServer)`: what `a` holds that `b` lacks; `toServer` when `b` is the server's. */
function derive<S extends { id: string }, C>(server: S[], local: S[], compare: (a: S, b: S, toServer: boolean) => C | null): Derived<S, C> {
  const localById = new Map<string, S>();
  for (const s of local) if (!localById.has(s.id)) localById.set(s.id, s);
  const serverById = new Map<string, S>();
  for (const s of server) if (!serverById.has(s.id)) serverById.set(s.id, s);
  const out: Derived<S, C> = { toSyncFromServer: [], toSyncToServer: [], serverOnly: [], localOnly: [] };
  for (const s of server) {
    const l = localById.get(s.id);
    if (!l) out.serverOnly.push(s);
    else {
      const c = compare(s, l, false);
      if (c) out.toSyncFromServer.push(c);
    }
  }
  for (const l of local) {
    const s = serverById.get(l.id);
    if (!s) out.localOnly.push(l);
    else {
      const c = compare(l, s, true);
      if (c) out.toSyncToServer.push(c);
    }
  }
  return out;
}

export const deriveBookLists = (server: SyncedBook[], local: SyncedBook[]): Derived<SyncedBook, BookSyncCompare> =>
  derive(server, local, compareBooks);

/**
 * The book lists derived again for the books `ids` alone, the others' entries kept as `current`
 * holds them: a book's entries depend on its own two summaries only, so a transfer of one book
 * of a large library compares that book, not the library.
 */
export function rederiveBookLists(current: Derived<SyncedBook, BookSyncCompare>, server: SyncedBook[], local: SyncedBook[], ids: ReadonlySet<string>): Derived<SyncedBook, BookSyncCompare> {
  const fresh = derive(server.filter((b) => ids.has(b.id)), local.filter((b) => ids.has(b.id)), compareBooks);
  const merge = <E extends { id: string }>(kept: E[], next: E[]) => [...kept.filter((e) => !ids.has(e.id)), ...next];
  return {
    toSyncFromServer: merge(current.toSyncFromServer, fresh.toSyncFromServer),
    toSyncToServer: merge(current.toSyncToServer, fresh.toSyncToServer),
    serverOnly: merge(current.serverOnly, fresh.serverOnly),
    localOnly: merge(current.localOnly, fresh.localOnly),
  };
}

/** The books each side keeps, by id: a series link is listed only towards a side that has its book. */
export interface BookPresence {
  onServer: ReadonlySet<string>;
  here: ReadonlySet<string>;
}
export const bookPresence = (server: readonly { id: string }[], local: readonly { id: string }[]): BookPresence => ({
  onServer: new Set(server.map((b) => b.id)),
  here: new Set(local.map((b) => b.id)),
});

export const deriveSeriesLists = (server: SyncedSeries[], local: SyncedSeries[], books?: BookPresence): Derived<SyncedSeries, SeriesSyncCompare> =>
  derive(server, local, (a, b, toServer) => {
    const side = books && (toServer ? books.onServer : books.here);
    return compareSeries(a, b, side ? (id) => side.has(id) : undefined, toServer);
  });

/** A series summary as a side that keeps only `kept` books stores it: its links to other books dropped. */
export const withBooksKept = (series: SyncedSeries, kept: ReadonlySet<string>): SyncedSeries => ({
  ...series,
  books: (series.books ?? []).filter((b) => kept.has(b.bookId)),
});

export type BookSyncStatus = 'synced' | 'local-only' | 'server-only' | 'to-sync-from-server' | 'to-sync-to-server';

const has = (list: { id: string }[], id: string) => list.some((x) => x.id === id);

/** The status of one book card; offline every card shows "synced". */
export function detectBookSyncStatus(
  bookId: string,
  offline: boolean,
  lists: Derived<SyncedBook, BookSyncCompare>,
): BookSyncStatus {
  if (offline) return 'synced';
  if (has(lists.serverOnly, bookId)) return 'server-only';
  if (has(lists.localOnly, bookId)) return 'local-only';
  if (has(lists.toSyncFromServer, bookId)) return 'to-sync-from-server';
  if (has(lists.toSyncToServer, bookId)) return 'to-sync-to-server';
  return 'synced';
}
