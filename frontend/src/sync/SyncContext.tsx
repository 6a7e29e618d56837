// The synchronisation lists of the main window: what each side lists of books and series, and the
// lists derived from the two. This first cut loads both sides and splits them by id; the compare,
// the deletion records and the transfers come with the synchronisation driver.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { getSyncedBooks, getSyncedSeries } from '../api/commands';
import type { BookSyncCompare, SyncedBook, SyncedSeries } from '../api/commands';
import { callApi } from '../api/endpoints';
import { messageOf, useAlerts } from '../app/alerts';
import i18n, { currentLang } from '../i18n';
import { useOfflineMode } from '../session/OfflineMode';
import { useSession } from '../session/SessionContext';

/** A series comparison record: the series id and the id lists of what differs. */
export type SeriesSyncCompare = { id: string } & Record<string, unknown>;

export type BookSyncStatus = 'synced' | 'local-only' | 'server-only' | 'to-sync-from-server' | 'to-sync-to-server';

type ListSetter<T> = (update: T[] | ((previous: T[]) => T[])) => void;

export interface SyncLists {
  serverSyncedBooks: SyncedBook[];
  localSyncedBooks: SyncedBook[];
  booksToSyncFromServer: BookSyncCompare[];
  booksToSyncToServer: BookSyncCompare[];
  serverOnlyBooks: SyncedBook[];
  localOnlyBooks: SyncedBook[];
  serverSyncedSeries: SyncedSeries[];
  localSyncedSeries: SyncedSeries[];
  seriesToSyncFromServer: SeriesSyncCompare[];
  seriesToSyncToServer: SeriesSyncCompare[];
  serverOnlySeries: SyncedSeries[];
  localOnlySeries: SyncedSeries[];
  setServerSyncedBooks: ListSetter<SyncedBook>;
  setLocalSyncedBooks: ListSetter<SyncedBook>;
  setServerSyncedSeries: ListSetter<SyncedSeries>;
  setLocalSyncedSeries: ListSetter<SyncedSeries>;
  /** Reloads both sides' lists of books and series. */
  refresh: () => Promise<void>;
  /** True once a first refresh has stored its lists. */
  isReady: boolean;
}

const noop = () => {};
const empty: SyncLists = {
  serverSyncedBooks: [],
  localSyncedBooks: [],
  booksToSyncFromServer: [],
  booksToSyncToServer: [],
  serverOnlyBooks: [],
  localOnlyBooks: [],
  serverSyncedSeries: [],
  localSyncedSeries: [],
  seriesToSyncFromServer: [],
  seriesToSyncToServer: [],
  serverOnlySeries: [],
  localOnlySeries: [],
  setServerSyncedBooks: noop,
  setLocalSyncedBooks: noop,
  setServerSyncedSeries: noop,
  setLocalSyncedSeries: noop,
  refresh: async () => {},
  isReady: false,
};

const SyncContext = createContext<SyncLists>(empty);

export function useSyncLists(): SyncLists {
  return useContext(SyncContext);
}

/** Those of `list` whose id `other` does not hold, in `list`'s order. */
export function onlyIn<T extends { id: string }>(list: readonly T[], other: readonly T[]): T[] {
  const ids = new Set(other.map((x) => x.id));
  return list.filter((x) => !ids.has(x.id));
}

/** The badge state of a book card. */
export function useBookSyncStatus(bookId: string): BookSyncStatus {
  const lists = useSyncLists();
  const { offlineMode } = useOfflineMode();
  if (offlineMode.isOffline) return 'synced';
  if (lists.serverOnlyBooks.some((b) => b.id === bookId)) return 'server-only';
  if (lists.localOnlyBooks.some((b) => b.id === bookId)) return 'local-only';
  if (lists.booksToSyncFromServer.some((b) => b.id === bookId)) return 'to-sync-from-server';
  if (lists.booksToSyncToServer.some((b) => b.id === bookId)) return 'to-sync-to-server';
  return 'synced';
}

export function SyncProvider({ children }: { children: ReactNode }) {
  const { session } = useSession();
  const { offlineMode } = useOfflineMode();
  const { showError } = useAlerts();
  const [serverSyncedBooks, setServerSyncedBooks] = useState<SyncedBook[]>([]);
  const [localSyncedBooks, setLocalSyncedBooks] = useState<SyncedBook[]>([]);
  const [serverSyncedSeries, setServerSyncedSeries] = useState<SyncedSeries[]>([]);
  const [localSyncedSeries, setLocalSyncedSeries] = useState<SyncedSeries[]>([]);
  const [isReady, setIsReady] = useState(false);
  const state = useRef({ offline: offlineMode.isOffline, db: offlineMode.isDatabaseInitialized, token: session.accessToken });
  state.current = { offline: offlineMode.isOffline, db: offlineMode.isDatabaseInitialized, token: session.accessToken };

  const refresh = useCallback(async () => {
    const { offline, db, token } = state.current;
    const options = { token, lang: currentLang() };
    const noTombstones = { lastOnlineTimestamp: 0, tombstones: [] };
    try {
      const [localBooks, localSeries, serverBooks, serverSeries] = await Promise.all([
        db ? getSyncedBooks() : Promise.resolve([]),
        db ? getSyncedSeries() : Promise.resolve([]),
        offline || !token ? Promise.resolve(null) : callApi('POST books/synced', noTombstones, options),
        offline || !token ? Promise.resolve(null) : callApi('POST series/synced', noTombstones, options),
      ]);
      setLocalSyncedBooks(localBooks ?? []);
      setLocalSyncedSeries(localSeries ?? []);
      setServerSyncedBooks(serverBooks?.books ?? []);
      setServerSyncedSeries(serverSeries?.series ?? []);
      setIsReady(true);
    } catch (e) {
      showError(messageOf(e) || i18n.t('homePage.errors.fetchBooksError'));
    }
  }, [showError]);

  useEffect(() => {
    if (!session.isConnected) return;
    void refresh();
  }, [session.isConnected, offlineMode.isOffline, offlineMode.isDatabaseInitialized, refresh]);

  const value = useMemo<SyncLists>(
    () => ({
      serverSyncedBooks,
      localSyncedBooks,
      booksToSyncFromServer: [],
      booksToSyncToServer: [],
      serverOnlyBooks: onlyIn(serverSyncedBooks, localSyncedBooks),
      localOnlyBooks: onlyIn(localSyncedBooks, serverSyncedBooks),
      serverSyncedSeries,
      localSyncedSeries,
      seriesToSyncFromServer: [],
      seriesToSyncToServer: [],
      serverOnlySeries: onlyIn(serverSyncedSeries, localSyncedSeries),
      localOnlySeries: onlyIn(localSyncedSeries, serverSyncedSeries),
      setServerSyncedBooks,
      setLocalSyncedBooks,
      setServerSyncedSeries,
      setLocalSyncedSeries,
      refresh,
      isReady,
    }),
    [serverSyncedBooks, localSyncedBooks, serverSyncedSeries, localSyncedSeries, refresh, isReady],
  );
  return <SyncContext.Provider value={value}>{children}</SyncContext.Provider>;
}
