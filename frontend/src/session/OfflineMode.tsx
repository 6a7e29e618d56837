// The offline-mode provider of the main window: the state, the manual switch, opening the local
// database.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { dbInitialize, getUserEncryptionKey } from '../api/commands';
import { initialOfflineMode, nextOfflineMode, type OfflineEvent, type OfflineMode } from './offlineState';

export interface OfflineModeValue {
  offlineMode: OfflineMode;
  setOfflineMode: (update: OfflineMode | ((previous: OfflineMode) => OfflineMode)) => void;
  dispatchOffline: (event: OfflineEvent) => void;
  toggleOfflineMode: () => void;
  /** `key`: the store's key, or its read already asked; read here without. */
  initializeDatabase: (userId: string, key?: string | Promise<string | null>) => Promise<boolean>;
  isCurrentlyOffline: () => boolean;
}

const outside: OfflineModeValue = {
  offlineMode: initialOfflineMode(),
  setOfflineMode: () => {},
  dispatchOffline: () => {},
  toggleOfflineMode: () => {},
  initializeDatabase: async () => false,
  isCurrentlyOffline: () => false,
};

const OfflineModeContext = createContext<OfflineModeValue>(outside);

export function useOfflineMode(): OfflineModeValue {
  return useContext(OfflineModeContext);
}

export function OfflineModeProvider({ children }: { children: ReactNode }) {
  const [offlineMode, setOfflineMode] = useState<OfflineMode>(() => initialOfflineMode());
  const latest = useRef(offlineMode);
  latest.current = offlineMode;

  const dispatchOffline = useCallback((event: OfflineEvent) => setOfflineMode((s) => nextOfflineMode(s, event)), []);

  useEffect(() => {
    const online = () => dispatchOffline('network-online');
    const offline = () => dispatchOffline('network-offline');
    window.addEventListener('online', online);
    window.addEventListener('offline', offline);
    return () => {
      window.removeEventListener('online', online);
      window.removeEventListener('offline', offline);
    };
  }, [dispatchOffline]);

  const initializeDatabase = useCallback(async (userId: string, key?: string | Promise<string | null>) => {
    try {
      const encryptionKey = key !== undefined ? await key : await getUserEncryptionKey(userId);
      if (!encryptionKey) throw new Error('No encryption key found for user');
      await dbInitialize(userId, encryptionKey);
      setOfflineMode((s) => ({ ...s, isDatabaseInitialized: true }));
      return true;
    } catch (error) {
      console.error('Failed to initialize database:', error, { userId, keyGiven: key !== undefined });
      setOfflineMode((s) => ({ ...s, isDatabaseInitialized: false }));
      return false;
    }
  }, []);

  const value = useMemo<OfflineModeValue>(
    () => ({
      offlineMode,
      setOfflineMode,
      dispatchOffline,
      toggleOfflineMode: () => dispatchOffline('toggle'),
      initializeDatabase,
      isCurrentlyOffline: () => latest.current.isOffline,
    }),
    [offlineMode, dispatchOffline, initializeDatabase],
  );
  return <OfflineModeContext.Provider value={value}>{children}</OfflineModeContext.Provider>;
}
