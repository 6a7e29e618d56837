// The book calls of the frame: opening a book into the current book.
import { useEffect, useMemo } from 'react';
import * as commands from '../api/commands';
import type { ServiceBook } from '../api/service/types';
import { currentBookFrom, useCurrentBook, type CurrentBook } from '../shared/bookContext';
import { useOfflineMode } from '../session/OfflineMode';
import { useSyncLists } from '../sync/SyncContext';
import { useBookCardOp, useServiceApi } from './path';

/** Thrown when a book cannot be read offline because the local store is not open. */
export class LocalStoreClosedError extends Error {
  constructor() {
    super('');
    this.name = 'LocalStoreClosedError';
  }
}

export function useBookData() {
  const runFor = useBookCardOp();
  const api = useServiceApi();
  const { offlineMode, isCurrentlyOffline } = useOfflineMode();
  const databaseReady = offlineMode.isDatabaseInitialized;
  return useMemo(
    () => ({
      /**
       * The book as the frame holds it: from the local store offline or for a book kept only here
       * (`localBook` set), else from the service. Null when nothing comes back.
       */
      openBook: async (bookId: string): Promise<CurrentBook | null> => {
        if (isCurrentlyOffline() && !databaseReady) throw new LocalStoreClosedError();
        let local = false;
        const props = await runFor<ServiceBook | null>(bookId, {
          local: () => {
            local = true;
            return commands.getBookBasicInformation(bookId);
          },
          service: () => api('GET book/basic-information', { id: bookId }),
        });
        return props && typeof props === 'object' && props.bookId ? currentBookFrom(props, local) : null;
      },
    }),
    [runFor, api, isCurrentlyOffline, databaseReady],
  );
}

/**
 * Online, the open book is `localBook` exactly while it is kept only on this machine: a book
 * opened offline (read from the local store whichever side kept it) takes the service path again
 * once the lists of an online refresh show it on the service too, and a book uploaded meanwhile
 * does the same. Offline nothing changes: every operation is local then anyway.
 */
export function useOpenBookSides(): void {
  const { book, setBook } = useCurrentBook();
  const { localOnlyBooks } = useSyncLists();
  const { offlineMode } = useOfflineMode();
  const offline = offlineMode.isOffline;
  useEffect(() => {
    if (!book || offline) return;
    const onlyHere = localOnlyBooks.some((b) => b.id === book.bookId);
    if (onlyHere !== book.localBook) setBook((open) => (open && open.bookId === book.bookId ? { ...open, localBook: onlyHere } : open));
  }, [book, offline, localOnlyBooks, setBook]);
}
