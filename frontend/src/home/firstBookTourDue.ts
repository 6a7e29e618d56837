// The first-book tour "new-first-book": once the library holds a book, a PIN exists and the home
// tour is done, it shows the first card and its delete button.
import { useEffect, useState } from 'react';
import { isTourDue, tourDoneEvent } from '../shared/tour/tourState';
import { hasOfflinePin } from '../data/library';
import { useOfflineMode } from '../session/OfflineMode';
import { useSession, type SessionUser } from '../session/SessionContext';

export const kFirstBookTourId = 'new-first-book';
const kHomeTourId = 'home-basic';

/** Due when the library is not empty, a PIN exists, the home tour is done and this one is not. */
export function firstBookTourDue(s: { libraryEmpty: boolean; hasPin: boolean; offline: boolean; user: SessionUser | null; storage?: Pick<Storage, 'getItem'> }): boolean {
  const storage = s.storage ?? localStorage;
  return !s.libraryEmpty && s.hasPin && !isTourDue(kHomeTourId, s.offline, s.user, storage) && isTourDue(kFirstBookTourId, s.offline, s.user, storage);
}

/** Whether the tour is due now; asked again when the home tour or the PIN set-up ends. */
export function useFirstBookTourDue(libraryEmpty: boolean): boolean {
  const { session } = useSession();
  const { offlineMode } = useOfflineMode();
  const [hasPin, setHasPin] = useState(false);
  const [asked, setAsked] = useState(0);
  useEffect(() => {
    const again = () => setAsked((n) => n + 1);
    const events = [tourDoneEvent(kHomeTourId), 'pin-setup-done'];
    for (const e of events) window.addEventListener(e, again);
    return () => events.forEach((e) => window.removeEventListener(e, again));
  }, []);
  useEffect(() => {
    if (libraryEmpty) return;
    let current = true;
    hasOfflinePin()
      .then((pin) => current && setHasPin(pin))
      .catch(() => current && setHasPin(false));
    return () => {
      current = false;
    };
  }, [libraryEmpty, asked]);
  return firstBookTourDue({ libraryEmpty, hasPin, offline: offlineMode.isOffline, user: session.user });
}

