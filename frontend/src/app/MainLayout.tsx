// The main window: theme, crash reporting, language, offline mode, alerts, start-up and overlays.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { callApi } from '../api/endpoints';
import { installCrashReporting } from '../api/crashReport';
import { currentLang, initialLanguage, setLanguage, storeLanguage, type Language } from '../i18n';
import { applyTheme, initialTheme, storeTheme, type Theme } from '../i18n/theme';
import { OfflineModeProvider, useOfflineMode } from '../session/OfflineMode';
import { OfflineToggle } from '../session/OfflineToggle';
import { PinSetupDialog } from '../session/PinSetupDialog';
import { PinVerifyDialog } from '../session/PinVerifyDialog';
import { SessionContext, useSession } from '../session/SessionContext';
import { useSessionBootstrap } from '../session/useSessionBootstrap';
import { logout } from '../session/windows';
import { AlertProvider, messageOf, useAlerts } from './alerts';
import { LoadingScreen } from './LoadingScreen';
import { Logo } from './Logo';

export function MainLayout() {
  const [theme, setTheme] = useState<Theme>(initialTheme);
  const [lang, setLang] = useState<Language>(initialLanguage);
  useEffect(() => applyTheme(theme), [theme]);
  useEffect(() => void setLanguage(lang), [lang]);
  useEffect(() => installCrashReporting(), []);
  return (
    <AlertProvider>
      <OfflineModeProvider>
        <MainFrame
          theme={theme}
          onTheme={(next) => {
            storeTheme(next);
            setTheme(next);
          }}
          lang={lang}
          onLang={(next) => {
            const stored = storeLanguage(next);
            if (stored) setLang(stored);
          }}
        />
      </OfflineModeProvider>
    </AlertProvider>
  );
}

function MainFrame(props: { theme: Theme; onTheme: (t: Theme) => void; lang: Language; onLang: (l: Language) => void }) {
  const boot = useSessionBootstrap();
  const { offlineMode } = useOfflineMode();
  if (boot.isLoading) return <LoadingScreen />;

  const closePinSetup = () => {
    boot.setShowPinSetup(false);
    window.dispatchEvent(new Event('pin-setup-done'));
  };
  let overlay = null;
  if (offlineMode.isOffline && boot.showPinVerify) {
    overlay = <PinVerifyDialog onSuccess={(id) => void boot.handlePinVerifySuccess(id)} onCancel={() => {}} />;
  } else if (!offlineMode.isOffline && boot.session.isConnected && boot.session.user && boot.session.user.termsAccepted === false) {
    overlay = <TermsDialog onAccepted={() => boot.setSession({ ...boot.session, user: { ...boot.session.user!, termsAccepted: true } })} />;
  } else if (boot.showPinSetup) {
    overlay = <PinSetupDialog showOnFirstLogin onClose={closePinSetup} onSuccess={closePinSetup} />;
  }
  return (
    <SessionContext.Provider value={{ session: boot.session, setSession: boot.setSession }}>
      <HomeFrame {...props} />
      {overlay}
    </SessionContext.Provider>
  );
}

/** The signed-in frame until the library arrives: who is signed in, the switches. */
function HomeFrame(props: { theme: Theme; onTheme: (t: Theme) => void; lang: Language; onLang: (l: Language) => void }) {
  const { t } = useTranslation();
  const { session } = useSession();
  return (
    <div id="main-frame" data-connected={String(session.isConnected)} className="flex h-full flex-col bg-background text-text-primary">
      <header className="flex items-center justify-between border-b border-gray-dark px-6 py-3">
        <span className="font-display text-xl">Pennox</span>
        <div className="flex items-center gap-3">
          <OfflineToggle />
          <button type="button" id="lang-switch" className="rounded px-2 py-1 text-sm text-text-secondary hover:text-text-primary" onClick={() => props.onLang(props.lang === 'fr' ? 'en' : 'fr')}>
            {props.lang === 'fr' ? 'EN' : 'FR'}
          </button>
          <button type="button" id="theme-switch" className="rounded px-2 py-1 text-sm text-text-secondary hover:text-text-primary" onClick={() => props.onTheme(props.theme === 'dark' ? 'light' : 'dark')}>
            {t(props.theme === 'dark' ? 'controllerBar.switchToLightTheme' : 'controllerBar.switchToDarkTheme')}
          </button>
          <button type="button" id="logout" className="rounded px-2 py-1 text-sm text-text-secondary hover:text-text-primary" onClick={() => void logout()}>
            {t('userMenu.logout')}
          </button>
        </div>
      </header>
      <main className="flex flex-1 flex-col items-center justify-center gap-6">
        <Logo />
        <p id="welcome" className="text-2xl">{t('homePage.guide.welcome', { name: session.user?.username ?? '' })}</p>
        <p className="text-text-secondary">{t('bookList.whitePageText')}</p>
      </main>
    </div>
  );
}

function TermsDialog({ onAccepted }: { onAccepted: () => void }) {
  const { t } = useTranslation();
  const { session } = useSession();
  const { showError } = useAlerts();
  const accept = async () => {
    try {
      const options = { token: session.accessToken, lang: currentLang() };
      const { version } = await callApi('GET user/terms/version', {}, options);
      await callApi('POST user/terms/accept', { version }, options);
      onAccepted();
    } catch (e) {
      showError(messageOf(e) || t('homePage.errors.termsAcceptError'));
    }
  };
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80" id="terms-dialog">
      <div role="dialog" aria-modal="true" className="flex w-[32rem] flex-col gap-3 rounded-2xl bg-tertiary p-6 text-text-primary">
        <h2 className="font-display text-2xl">{t('terms.title')}</h2>
        <p className="text-sm text-text-secondary">{t('terms.subtitle')}</p>
        <p className="text-sm">{t('terms.mandatoryDesc1')}</p>
        <p className="text-sm">{t('terms.mandatoryDesc2')}</p>
        <p className="text-sm">{t('terms.mandatoryDesc3')}</p>
        <p className="text-xs text-text-secondary">{t('terms.required')}</p>
        <div className="flex justify-end gap-2">
          <button type="button" className="rounded-lg px-4 py-2 text-text-secondary" onClick={() => void logout()}>{t('terms.refuse')}</button>
          <button type="button" id="terms-accept" className="rounded-lg bg-primary px-4 py-2 text-white" onClick={() => void accept()}>{t('terms.accept')}</button>
        </div>
      </div>
    </div>
  );
}
