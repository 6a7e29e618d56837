// The application frame: top bar; the left bar, the routed screen and the right bar; the footer.
import { useEffect } from 'react';
import { Outlet, useLocation } from 'react-router';
import { useOfflineMode } from '../../session/OfflineMode';
import { useSession } from '../../session/SessionContext';
import { BookSettingsMount } from '../../settings/BookSettingsMount';
import { AlertArea } from '../../shared/alerts';
import { useFrameSetters } from '../../shared/bookContext';
import { Footer } from './Footer';
import { LeftBar } from './LeftBar';
import { RightBar } from './RightBar';
import { SidePanelProvider } from './sidePanel';
import { TopBar } from './TopBar';

// The home screen has no open book. A component of its own: the frame around the screens does
// not render again at each move from one screen (or chapter) to another.
function HomeClosesBook() {
  const { pathname } = useLocation();
  const { setBook, setChapter } = useFrameSetters();
  useEffect(() => {
    if (pathname !== '/') return;
    setBook(null);
    setChapter(null);
  }, [pathname, setBook, setChapter]);
  return null;
}

export function AppFrame() {
  const { session } = useSession();
  const { offlineMode } = useOfflineMode();
  return (
    <div
      id="main-frame"
      data-connected={String(session.isConnected)}
      // The terms are still to be accepted: their dialog (a module of its own) is on its way.
      data-terms={!offlineMode.isOffline && session.isConnected && session.user?.termsAccepted === false ? 'pending' : undefined}
      className="flex h-full flex-col bg-background text-text-primary">
      <TopBar />
      <SidePanelProvider>
        <div className="flex min-h-0 flex-1">
          <LeftBar />
          <main id="frame-screen" className="flex min-w-0 flex-1 flex-col overflow-auto">
            <Outlet />
          </main>
          <RightBar />
        </div>
      </SidePanelProvider>
      <AlertArea />
      <Footer />
      <BookSettingsMount />
      <HomeClosesBook />
    </div>
  );
}
