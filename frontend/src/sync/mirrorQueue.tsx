// The local mirror queue of the main window: service-path changes to books and series also kept on
// this machine are replayed, in order, through the matching back-end command. It lives in memory
// only: a reload empties it, and what was left catches up at the next synchronisation.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { callStoringTexts } from './textsStored';
import { MirrorQueueStore, type MirrorChannel, type MirrorInvoke, type MirrorItem, type Snapshot } from './mirrorStore';

export { kMirrorChannels, MirrorQueueStore, newMirrorItem, runMirrorPass } from './mirrorStore';
export type { MirrorChannel, MirrorInvoke, MirrorItem } from './mirrorStore';

export interface MirrorQueueValue {
  queue: MirrorItem[];
  setQueue: (update: MirrorItem[] | ((queue: MirrorItem[]) => MirrorItem[])) => void;
  addToQueue: (channel: MirrorChannel, data: unknown) => void;
  isProcessing: boolean;
}

const outside: MirrorQueueValue = { queue: [], setQueue: () => {}, addToQueue: () => {}, isProcessing: false };
const MirrorQueueContext = createContext<MirrorQueueStore | null>(null);

let activeStore: MirrorQueueStore | null = null;

// What a landing save or read-back stores is heard by an open chapter's drafts.
const invokeCommand: MirrorInvoke = callStoringTexts;

export function MirrorQueueProvider({ children, invoke = invokeCommand }: { children: ReactNode; invoke?: MirrorInvoke }) {
  const [store] = useState(() => new MirrorQueueStore(invoke));
  useEffect(() => {
    activeStore = store;
    return () => {
      if (activeStore === store) activeStore = null;
    };
  }, [store]);
  return <MirrorQueueContext.Provider value={store}>{children}</MirrorQueueContext.Provider>;
}

const emptySnapshot: Snapshot = { queue: [], isProcessing: false };
const noSubscribe = () => () => {};

export function useMirrorQueue(): MirrorQueueValue {
  const store = useContext(MirrorQueueContext);
  const snapshot = useSyncExternalStore(store?.subscribe ?? noSubscribe, store?.getSnapshot ?? (() => emptySnapshot));
  return useMemo(
    () => (store ? { queue: snapshot.queue, isProcessing: snapshot.isProcessing, setQueue: store.setQueue, addToQueue: store.addToQueue } : outside),
    [store, snapshot],
  );
}

/** The queue's `addToQueue` alone, stable across renders (for callbacks that must not re-render). */
export function useAddToQueue(): MirrorQueueValue['addToQueue'] {
  const store = useContext(MirrorQueueContext);
  return store?.addToQueue ?? outside.addToQueue;
}

/**
 * Resolves when the main window's queue has nothing left to try and no pass runs (at once without
 * a queue). Items that failed stay in the queue and do not hold it up: a reload drops them anyway.
 */
export function waitForMirrorQueue(): Promise<void> {
  return activeStore ? activeStore.whenSettled() : Promise.resolve();
}
