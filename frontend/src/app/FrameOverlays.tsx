// What the frame shows over every screen, at most one at a time, checked in this order: the PIN
// check when offline, the terms, the first PIN set-up, the release notes, then the home tour.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { useOfflineMode } from '../session/OfflineMode';
import { useSession } from '../session/SessionContext';
import type { useSessionBootstrap } from '../session/useSessionBootstrap';
import { LazyBoundary, lazyModule } from '../shared/lazyModule';
import { isTourDue, rewriteTourKeys } from '../shared/tour/tourState';

const PinSetupDialog = lazyModule(() => import('../session/PinSetupDialog'), 'PinSetupDialog');
const PinVerifyDialog = lazyModule(() => import('../session/PinVerifyDialog'), 'PinVerifyDialog');
const TermsDialog = lazyModule(() => import('./dialogs/TermsDialog'), 'TermsDialog');
const ChangelogDialog = lazyModule(() => import('./dialogs/ChangelogDialog'), 'ChangelogDialog');
const HomeTour = lazyModule(() => import('./tour/HomeTour'), 'HomeTour');

type Boot = ReturnType<typeof useSessionBootstrap>;

export function FrameOverlays({ boot }: { boot: Boot }) {
  const { session, setSession } = useSession();
  const { offlineMode } = useOfflineMode();
  const { pathname } = useLocation();
  const [changelogDone, setChangelogDone] = useState(false);
  const [tourClosed, setTourClosed] = useState(false);
  const onChangelogDone = useCallback(() => setChangelogDone(true), []);

  const wasConnected = useRef(false);
  useEffect(() => {
    if (session.isConnected && !wasConnected.current) rewriteTourKeys(session.user);
    wasConnected.current = session.isConnected;
  }, [session.isConnected, session.user]);

  const closePinSetup = () => {
    boot.setShowPinSetup(false);
    window.dispatchEvent(new Event('pin-setup-done'));
  };

  let overlay = null;
  if (offlineMode.isOffline && boot.showPinVerify) {
    // No Cancel here: there is nothing behind the dialog to go back to; its sign-out is the way out.
    overlay = <PinVerifyDialog onSuccess={(id) => void boot.handlePinVerifySuccess(id)} />;
  } else if (!offlineMode.isOffline && session.isConnected && session.user && session.user.termsAccepted === false) {
    overlay = <TermsDialog onAccepted={() => setSession({ ...session, user: { ...session.user!, termsAccepted: true } })} />;
  } else if (boot.showPinSetup) {
    overlay = <PinSetupDialog showOnFirstLogin onClose={closePinSetup} onSuccess={closePinSetup} />;
  } else if (session.isConnected && !changelogDone && !offlineMode.isOffline) {
    overlay = <ChangelogDialog onDone={onChangelogDone} />;
  } else if (session.isConnected && pathname === '/' && !tourClosed && isTourDue('home-basic', offlineMode.isOffline, session.user)) {
    overlay = <HomeTour onClose={() => setTourClosed(true)} />;
  }
  return <LazyBoundary>{overlay}</LazyBoundary>;
}
