// The book calls of the frame: opening a book into the current book.
import { useMemo } from 'react';
import * as commands from '../api/commands';
import type { ServiceBook } from '../api/service/types';
import { currentBookFrom, type CurrentBook } from '../shared/bookContext';
import { useOfflineMode } from '../session/OfflineMode';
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
