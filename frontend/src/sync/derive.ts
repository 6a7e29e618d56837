// The lists derived from the two sides' summaries, and the status a book card shows.
import type { BookSyncCompare, SyncedBook, SyncedSeries } from '../api/commands';
import { compareBooks, compareSeries, type SeriesSyncCompare } from './compare';

export interface Derived<S, C> {
  toSyncFromServer: C[];
  toSyncToServer: C[];
  serverOnly: S[];
  localOnly: S[];
}

function derive<S extends { id: string }, C>(server: S[], local: S[], compare: (a: S, b: S) => C | null): Derived<S, C> {
  const localById = new Map<string, S>();
  for (const s of local) if (!localById.has(s.id)) localById.set(s.id, s);
  const serverById = new Map<string, S>();
  for (const s of server) if (!serverById.has(s.id)) serverById.set(s.id, s);
  const out: Derived<S, C> = { toSyncFromServer: [], toSyncToServer: [], serverOnly: [], localOnly: [] };
  for (const s of server) {
    const l = localById.get(s.id);
    if (!l) out.serverOnly.push(s);
    else {
      const c = compare(s, l);
      if (c) out.toSyncFromServer.push(c);
    }
  }
  for (const l of local) {
    const s = serverById.get(l.id);
    if (!s) out.localOnly.push(l);
    else {
      const c = compare(l, s);
      if (c) out.toSyncToServer.push(c);
    }
  }
  return out;
}

export const deriveBookLists = (server: SyncedBook[], local: SyncedBook[]): Derived<SyncedBook, BookSyncCompare> =>
  derive(server, local, compareBooks);

export const deriveSeriesLists = (server: SyncedSeries[], local: SyncedSeries[]): Derived<SyncedSeries, SeriesSyncCompare> =>
  derive(server, local, compareSeries);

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
