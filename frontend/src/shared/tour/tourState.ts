// Whether a guided tour is due, and recording that it was done: on the author's record online,
// in localStorage offline (and in both once online).
import { useCallback } from 'react';
import { cachedPlatform } from '../../api/client';
import { useFrameData } from '../../data/frame';
import { useOfflineMode } from '../../session/OfflineMode';
import { useSession, type SessionUser } from '../../session/SessionContext';

export const kTourIds = ['home-basic', 'new-first-book'] as const;
export type TourId = (typeof kTourIds)[number];

export const tourStorageKey = (id: string) => `guide-tour-${id}`;
export const tourDoneEvent = (id: string) => `guide-tour-${id}-done`;

type TourEntries = Record<string, unknown>[];

function entries(user: SessionUser | null): TourEntries {
  const list = (user as { guideTour?: unknown } | null)?.guideTour;
  return Array.isArray(list) ? list.filter((e): e is Record<string, unknown> => Boolean(e) && typeof e === 'object') : [];
}

/** The author's record holds an entry for the tour. */
export function tourDoneOnRecord(user: SessionUser | null, id: string): boolean {
  return entries(user).some((e) => id in e);
}

export function isTourDue(id: string, offline: boolean, user: SessionUser | null, storage: Pick<Storage, 'getItem'> = localStorage): boolean {
  return offline ? storage.getItem(tourStorageKey(id)) !== 'true' : !tourDoneOnRecord(user, id);
}

/** On becoming connected: each tour's key says whether the author's record holds it. */
export function rewriteTourKeys(user: SessionUser | null, storage: Pick<Storage, 'setItem'> = localStorage): void {
  for (const id of kTourIds) storage.setItem(tourStorageKey(id), tourDoneOnRecord(user, id) ? 'true' : 'false');
}

/** Records a completed tour; a failed request is thrown to the caller. */
export function useCompleteTour(id: string): () => Promise<void> {
  const { session, setSession } = useSession();
  const { isCurrentlyOffline } = useOfflineMode();
  const { logTour } = useFrameData();
  return useCallback(async () => {
    if (isCurrentlyOffline()) {
      localStorage.setItem(tourStorageKey(id), 'true');
      window.dispatchEvent(new Event(tourDoneEvent(id)));
      return;
    }
    await logTour(await cachedPlatform(), id);
    localStorage.setItem(tourStorageKey(id), 'true');
    if (session.user) setSession({ ...session, user: { ...session.user, guideTour: [...entries(session.user), { [id]: true }] } as SessionUser });
  }, [id, isCurrentlyOffline, logTour, session, setSession]);
}
