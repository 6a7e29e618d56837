// The synchronisation lists of the main window and the driver that keeps them moving: one engine
// per window (engine.ts), its lists read by every screen, its actions offered to the book cards.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { BookSyncCompare, SyncedBook, SyncedSeries } from '../api/commands';
import { nowSeconds, onServiceBusy } from '../api/client';
import { callApi, type CallableEndpoint } from '../api/endpoints';
import { messageOf, useAlerts } from '../shared/alerts';
import i18n, { currentLang } from '../i18n';
import { afterFirstScreen } from '../shared/firstScreen';
import { useOfflineMode } from '../session/OfflineMode';
import { onServiceBack } from '../session/reconnect';
import { useSession } from '../session/SessionContext';
import type { SeriesSyncCompare, TextConflict } from './compare';
import { detectBookSyncStatus, type BookSyncStatus } from './derive';
import { createSyncEngine, type SideActions, type SideName, type SyncEngine, type SyncLists as EngineLists } from './engine';
import { callStoringTexts } from './textsStored';

export type { BookSyncStatus, SeriesSyncCompare };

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
  /** Reloads both sides' lists of books and series, exchanging deletion records. */
  refresh: () => Promise<void>;
  /** True once a first refresh has stored its lists. */
  isReady: boolean;
}

interface SyncValue {
  engine: SyncEngine;
  lists: EngineLists;
  isReady: boolean;
  setReady: () => void;
}

// Outside the main window's provider (other windows, isolated screens in tests): empty lists and
// actions that refuse, as offline.
/** What the writer is told of a text kept twice, or of a field both sides changed. */
export function conflictText(c: TextConflict): string {
  if (c.kind === 'field') {
    // Series rows name their fields in camelCase, book rows in snake_case: one label table.
    const key = (c.field ?? '').replace(/[A-Z]/g, (x) => `_${x.toLowerCase()}`);
    return i18n.t('bookCard.fieldConflict', { name: c.name, field: i18n.t(`syncFields.${key}`, { defaultValue: key }) });
  }
  // Named where the answer names the copy: two copies of one text otherwise read as one message.
  const named = c.copy ? 'In' : '';
  if (c.deleted) {
    const kind = c.kind === 'book' ? 'book' : c.kind === 'chapter' ? 'chapter' : 'note';
    const key = `bookCard.${kind}Deleted${c.here ? 'Here' : ''}Kept${named}` as const;
    return i18n.t(key, { name: c.name, copy: c.copy });
  }
  const key = c.kind === 'chapter' ? (named ? 'bookCard.chapterConflictIn' : 'bookCard.chapterConflict') : named ? 'bookCard.noteConflictIn' : 'bookCard.noteConflict';
  return i18n.t(key, { name: c.name, copy: c.copy });
}

/** Where a release before the texts' bases kept the time of its last completed exchange. */
const kLegacyLastExchange = 'lastOnlineTimestamp';
function legacyLastExchange(): number | null {
  try {
    const v = Number(localStorage.getItem(kLegacyLastExchange));
    return Number.isFinite(v) && v > 0 ? v : null;
  } catch {
    return null;
  }
}

const inert = createSyncEngine({
  invoke: () => Promise.reject(new Error('')),
  request: () => Promise.reject(new Error('')),
  isOffline: () => true,
  isDatabaseReady: () => false,
  showError: () => {},
  nowSeconds,
});
const outside: SyncValue = { engine: inert, lists: inert.getLists(), isReady: false, setReady: () => {} };

const SyncContext = createContext<SyncValue>(outside);
// The engine alone, which never changes: what subscribes to a part of the lists reads it from here
// and is not redrawn by every list change.
const EngineContext = createContext<SyncEngine>(inert);

function useSyncValue(): SyncValue {
  return useContext(SyncContext);
}

function setter<T>(engine: SyncEngine, side: SideName, name: 'serverSynced' | 'localSynced'): ListSetter<T> {
  return (update) => engine.setList(side, name, (prev) => (typeof update === 'function' ? (update as (p: T[]) => T[])(prev as T[]) : update));
}

export function useSyncLists(): SyncLists {
  const { engine, lists, isReady, setReady } = useSyncValue();
  const setters = useMemo(
    () => ({
      setServerSyncedBooks: setter<SyncedBook>(engine, 'books', 'serverSynced'),
      setLocalSyncedBooks: setter<SyncedBook>(engine, 'books', 'localSynced'),
      setServerSyncedSeries: setter<SyncedSeries>(engine, 'series', 'serverSynced'),
      setLocalSyncedSeries: setter<SyncedSeries>(engine, 'series', 'localSynced'),
      refresh: async () => {
        await engine.refreshAll();
        setReady();
      },
    }),
    [engine, setReady],
  );
  const { books: b, series: s } = lists;
  return {
    serverSyncedBooks: b.serverSynced,
    localSyncedBooks: b.localSynced,
    booksToSyncFromServer: b.toSyncFromServer,
    booksToSyncToServer: b.toSyncToServer,
    serverOnlyBooks: b.serverOnly,
    localOnlyBooks: b.localOnly,
    serverSyncedSeries: s.serverSynced,
    localSyncedSeries: s.localSynced,
    seriesToSyncFromServer: s.toSyncFromServer,
    seriesToSyncToServer: s.toSyncToServer,
    serverOnlySeries: s.serverOnly,
    localOnlySeries: s.localOnly,
    ...setters,
    isReady,
  };
}

/** The book actions with the lists they work from. */
export function useBookSync() {
  const { engine, lists } = useSyncValue();
  const b = lists.books;
  return {
    ...pick(engine.books),
    refreshBooks: () => engine.books.refresh(),
    localOnlyBooks: b.localOnly,
    serverOnlyBooks: b.serverOnly,
    booksToSyncToServer: b.toSyncToServer,
    booksToSyncFromServer: b.toSyncFromServer,
  };
}

/** The series actions with the lists they work from. */
export function useSeriesSync() {
  const { engine, lists } = useSyncValue();
  const s = lists.series;
  return {
    ...pick(engine.series),
    refreshSeries: () => engine.series.refresh(),
    localOnlySeries: s.localOnly,
    serverOnlySeries: s.serverOnly,
    seriesToSyncToServer: s.toSyncToServer,
    seriesToSyncFromServer: s.toSyncFromServer,
  };
}

function pick(a: SideActions) {
  const { upload, download, syncFromServer, syncToServer, syncAllToServer, syncAllFromServer } = a;
  return { upload, download, syncFromServer, syncToServer, syncAllToServer, syncAllFromServer };
}

/**
 * Sends what changed here now (a conflict copy kept under a draft) and answers once the transfers
 * have ended, 30 s at most: a list then read from the service shows it.
 */
export function useSendNow(): () => Promise<void> {
  const engine = useContext(EngineContext);
  return useCallback(async () => {
    await engine.books.refresh();
    // Started by the driver already when it answers false: its run is waited for below.
    await engine.syncAll();
    for (const until = Date.now() + 30000; engine.isBusy() && Date.now() < until; ) await new Promise((r) => setTimeout(r, 100));
  }, [engine]);
}

/** One refresh of the books, deletion records exchanged and applied. */
export function useRefreshBooks(): () => Promise<void> {
  const engine = useContext(EngineContext);
  return useCallback(async () => void (await engine.books.refresh()), [engine]);
}

/** The badge state of a book card: redrawn only when this book's status changes. */
export function useBookSyncStatus(bookId: string): BookSyncStatus {
  const engine = useContext(EngineContext);
  const { offlineMode } = useOfflineMode();
  const offline = offlineMode.isOffline;
  const status = useCallback(() => detectBookSyncStatus(bookId, offline, engine.getLists().books), [bookId, offline, engine]);
  return useSyncExternalStore(engine.subscribe, status);
}

/** The transfer a card's badge runs for its status; "synced" runs nothing. */
export function useBookSyncAction(): (bookId: string, status: BookSyncStatus) => Promise<boolean> {
  const { engine } = useSyncValue();
  return useCallback(
    (bookId, status) => {
      const b = engine.books;
      switch (status) {
        case 'local-only':
          return b.upload(bookId);
        case 'server-only':
          return b.download(bookId);
        case 'to-sync-from-server':
          return b.syncFromServer(bookId);
        case 'to-sync-to-server':
          return b.syncToServer(bookId);
        default:
          return Promise.resolve(false);
      }
    },
    [engine],
  );
}

/** Tells the writer of copies kept by a write on the service path, one message each, as a refresh does. */
export function useTellCopies(): (copies: TextConflict[]) => void {
  const { showInfo } = useAlerts();
  const latest = useRef(showInfo);
  latest.current = showInfo;
  return useCallback((copies: TextConflict[]) => copies.forEach((c) => latest.current(conflictText(c))), []);
}

export function SyncProvider({ children }: { children: ReactNode }) {
  const { session } = useSession();
  const { offlineMode, isCurrentlyOffline } = useOfflineMode();
  const { showError, showInfo } = useAlerts();
  const latest = useRef({ session, offlineMode, isCurrentlyOffline, showError, showInfo });
  latest.current = { session, offlineMode, isCurrentlyOffline, showError, showInfo };

  const [engine] = useState(() =>
    createSyncEngine({
      // The texts a refresh or a download stores here are heard by an open chapter's drafts.
      invoke: callStoringTexts,
      request: (key, input) => callApi(key as CallableEndpoint, input as never, { token: latest.current.session.accessToken, lang: currentLang() }),
      isOffline: () => latest.current.isCurrentlyOffline(),
      isDatabaseReady: () => latest.current.offlineMode.isDatabaseInitialized,
      showError: (e, key) => latest.current.showError(messageOf(e) || i18n.t(key)),
      nowSeconds,
      showConflict: (c) => latest.current.showInfo(conflictText(c)),
      legacyLastExchange,
      forgetLegacyLastExchange: () => {
        try {
          localStorage.removeItem(kLegacyLastExchange);
        } catch {
          // Storage refused: the same texts are found untouched again, which copies nothing.
        }
      },
    }),
  );
  const lists = useSyncExternalStore(engine.subscribe, engine.getLists);
  const [isReady, setIsReady] = useState(false);
  const setReady = useCallback(() => setIsReady(true), []);
  const value = useMemo(() => ({ engine, lists, isReady, setReady }), [engine, lists, isReady, setReady]);
  return (
    <EngineContext.Provider value={engine}>
      <SyncContext.Provider value={value}>
        <SyncDriver />
        {children}
      </SyncContext.Provider>
    </EngineContext.Provider>
  );
}

/**
 * Refreshes when the window comes online with the author connected and the store open (the
 * shell's own refresh when the store is not open), and runs the sync-all loops whenever a list of
 * what is to be moved changes after a refresh.
 */
export function SyncDriver() {
  const { engine, lists, setReady } = useSyncValue();
  const { session } = useSession();
  const { offlineMode } = useOfflineMode();
  const refreshed = useRef(false);
  const { isOffline, isDatabaseInitialized } = offlineMode;
  const connected = session.isConnected;

  // Copies a deletion kept that no window told (made at a start, or before a kill): told once the
  // store is open, online or not.
  useEffect(() => {
    if (connected && isDatabaseInitialized) void afterFirstScreen().then(() => engine.tellUntoldCopies());
  }, [engine, connected, isDatabaseInitialized]);

  // The first refresh waits for the window's first screen (its calls go first); later ones do not.
  useEffect(() => {
    if (!connected) return;
    let live = true;
    const refresh = (options?: Parameters<SyncEngine['refreshAll']>[0]) =>
      void afterFirstScreen().then(async () => {
        if (!live) return;
        await engine.refreshAll(options);
        setReady();
      });
    if (!isDatabaseInitialized) {
      refresh({ errorKey: 'homePage.errors.fetchBooksError' });
      return () => {
        live = false;
      };
    }
    if (isOffline) return;
    refreshed.current = true;
    refresh();
    return () => {
      live = false;
    };
  }, [engine, connected, isOffline, isDatabaseInitialized, setReady]);

  const { books: b, series: s } = lists;
  useEffect(() => {
    if (isOffline || !connected || !refreshed.current) return;
    void engine.syncAll();
  }, [engine, isOffline, connected, b.toSyncToServer, b.toSyncFromServer, b.localOnly, s.toSyncToServer, s.toSyncFromServer, s.localOnly, s.serverOnly]);

  useBusyRetry(engine, connected && !isOffline && isDatabaseInitialized);
  // The service back after being out of reach: one refresh takes up what waited.
  const active = connected && !isOffline;
  useEffect(() => (active ? onServiceBack(() => void engine.refreshAll()) : undefined), [engine, active]);

  const { isCurrentlyOffline } = useOfflineMode();
  useEffect(() => exposeToAutomation(engine, isCurrentlyOffline), [engine, isCurrentlyOffline]);
  return null;
}

/**
 * A busy service says when to come back: the background work is then taken up again with one
 * refresh after that delay (its lists start the sync-all run), one waiting at a time.
 */
function useBusyRetry(engine: SyncEngine, active: boolean) {
  useEffect(() => {
    if (!active) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stop = onServiceBusy((seconds) => {
      timer ??= setTimeout(() => {
        timer = null;
        void engine.refreshAll();
      }, seconds * 1000);
    });
    return () => {
      stop();
      if (timer !== null) clearTimeout(timer);
    };
  }, [engine, active]);
}

// Under WebDriver only (the shell allows it only when started with --automation): the browser
// tests read the lists and run the card actions of a window that has no library screen to click.
function exposeToAutomation(engine: SyncEngine, offline: () => boolean): (() => void) | undefined {
  if (typeof navigator === 'undefined' || navigator.webdriver !== true) return undefined;
  const hook = {
    offline,
    lists: () => engine.getLists(),
    busy: () => engine.isBusy(),
    refreshes: () => engine.completedRefreshes(),
    books: engine.books,
    series: engine.series,
    refresh: () => engine.refreshAll(),
  };
  (window as unknown as { __pennoxSync?: unknown }).__pennoxSync = hook;
  return () => {
    delete (window as unknown as { __pennoxSync?: unknown }).__pennoxSync;
  };
}
