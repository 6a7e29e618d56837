// The main window: theme and language, offline mode, alerts, start-up, then the providers of the
// frame (mirror queue, synchronisation lists, current book) and the overlays over every screen.
import { useEffect, useState } from 'react';
import { installCrashReporting } from '../api/crashReport';
import { initialLanguage, storeLanguage, type Language } from '../i18n';
import { applyTheme, initialTheme, storeTheme, type Theme } from '../i18n/theme';
import { OfflineModeProvider } from '../session/OfflineMode';
import { SessionContext } from '../session/SessionContext';
import { useSessionBootstrap } from '../session/useSessionBootstrap';
import { MirrorQueueProvider } from '../sync/mirrorQueue';
import { SyncProvider } from '../sync/SyncContext';
import { AlertProvider } from '../shared/alerts';
import { tellBackground } from '../shared/firstPaint';
import { BookProvider } from '../shared/bookContext';
import { LazyBoundary, lazyModule } from '../shared/lazyModule';
import { AppFrame } from './frame/AppFrame';
import { FrameOverlays } from './FrameOverlays';
import { preloadHomeScreen } from './homeScreen';
import { LoadingScreen } from './LoadingScreen';
import { followLanguage, PreferencesContext } from '../shared/preferences';
import { WindowCloseGuard } from '../shared/windowClose';

// Drawn only when the start fails: not part of the entry that every start evaluates.
const StartupFailureScreen = lazyModule(() => import('../session/StartupFailureScreen'), 'StartupFailureScreen');

export function MainLayout() {
  const [theme, setTheme] = useState<Theme>(initialTheme);
  const [lang, setLang] = useState<Language>(initialLanguage);
  useEffect(() => {
    applyTheme(theme);
    // The window's own background follows, for any frame the page has not drawn.
    tellBackground();
  }, [theme]);
  useEffect(() => followLanguage(lang), [lang]);
  useEffect(() => installCrashReporting(), []);
  const preferences = {
    theme,
    lang,
    setTheme: (next: Theme) => {
      storeTheme(next);
      setTheme(next);
    },
    setLang: (next: Language) => {
      const stored = storeLanguage(next);
      if (stored) setLang(stored);
    },
  };
  return (
    <PreferencesContext.Provider value={preferences}>
      <AlertProvider>
        <OfflineModeProvider>
          <MainFrame />
        </OfflineModeProvider>
      </AlertProvider>
    </PreferencesContext.Provider>
  );
}

function MainFrame() {
  const boot = useSessionBootstrap(preloadHomeScreen);
  if (boot.failure)
    return (
      <LazyBoundary>
        <StartupFailureScreen failure={boot.failure} onRetry={boot.retry} />
      </LazyBoundary>
    );
  // A quick start with a stored session draws its first screen straight away, the loading screen
  // only if it takes longer (the window stays hidden until one of them is drawn).
  if (boot.isLoading) return boot.loadingDue ? <LoadingScreen /> : null;
  return (
    <SessionContext.Provider value={{ session: boot.session, setSession: boot.setSession }}>
      <MirrorQueueProvider>
        <SyncProvider>
          <BookProvider>
            <AppFrame />
            <FrameOverlays boot={boot} />
            <WindowCloseGuard />
          </BookProvider>
        </SyncProvider>
      </MirrorQueueProvider>
    </SessionContext.Provider>
  );
}
