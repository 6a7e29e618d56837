// Start-up could neither sign in nor fall back to the PIN: what failed, and the two ways forward.
import { useTranslation } from 'react-i18next';
import { Logo } from '../shared/Logo';
import type { StartupFailure } from './useSessionBootstrap';
import { logout } from './windows';

export function StartupFailureScreen({ failure, onRetry }: { failure: StartupFailure; onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <div id="startup-failure" className="flex h-full flex-col items-center justify-center gap-6 bg-background px-8 text-text-primary">
      <Logo />
      <h1 className="font-display text-2xl">{t('homePage.startupFailure.title')}</h1>
      <div role="alert" className="flex max-w-md flex-col gap-1 text-center text-text-secondary">
        <p id="startup-failure-cause">{failure.cause}</p>
        <p>{failure.offline}</p>
      </div>
      <div className="flex gap-3">
        <button type="button" id="startup-retry" className="rounded-lg bg-primary px-4 py-2 font-medium text-white" onClick={onRetry}>
          {t('homePage.startupFailure.retry')}
        </button>
        <button type="button" id="startup-logout" className="rounded-lg border border-gray px-4 py-2 text-text-secondary hover:text-text-primary" onClick={() => void logout()}>
          {t('userMenu.logout')}
        </button>
      </div>
    </div>
  );
}
