// Start-up could neither sign in nor fall back to the PIN: what failed, and the ways forward. For
// this computer's library or keyring: what is wrong, that nothing was changed, and what to do.
import { useTranslation } from 'react-i18next';
import { Logo } from '../shared/Logo';
import { kTroubleWhy, type LocalTrouble } from './localTrouble';
import type { StartupFailure } from './useSessionBootstrap';
import { logout } from './windows';

function TroubleText({ trouble }: { trouble: LocalTrouble }) {
  const { t } = useTranslation();
  if (trouble.kind === 'keyring-locked') return <p id="local-store-why">{t('localStore.keyringLocked')}</p>;
  return (
    <>
      <p id="local-store-why">{t(kTroubleWhy[trouble.kind])}</p>
      <p>{t('localStore.nothingChanged')}</p>
      <p>{t('localStore.serviceCopy')}</p>
      <p>{t('localStore.backup')}</p>
      <code id="local-store-file" className="select-all break-all rounded bg-black/20 px-2 py-1 text-sm text-text-primary">
        {trouble.file}
      </code>
    </>
  );
}

export function StartupFailureScreen({ failure, onRetry }: { failure: StartupFailure; onRetry: () => void }) {
  const { t } = useTranslation();
  const { trouble } = failure;
  const title = !trouble
    ? t('homePage.startupFailure.title')
    : trouble.kind === 'keyring-locked'
      ? t('localStore.keyringLockedTitle')
      : t('localStore.title');
  return (
    <div
      id="startup-failure"
      data-trouble={trouble?.kind}
      className="flex h-full flex-col items-center justify-center gap-6 bg-background px-8 text-text-primary"
    >
      <Logo />
      <h1 className="font-display text-2xl">{title}</h1>
      <div role="alert" className="flex max-w-xl flex-col gap-2 text-center text-text-secondary">
        {trouble ? (
          <TroubleText trouble={trouble} />
        ) : (
          <>
            <p id="startup-failure-cause">{failure.cause}</p>
            <p>{failure.offline}</p>
          </>
        )}
      </div>
      <div className="flex gap-3">
        <button type="button" id="startup-retry" className="rounded-lg bg-primary px-4 py-2 font-medium text-white" onClick={onRetry}>
          {t('homePage.startupFailure.retry')}
        </button>
        {trouble?.kind !== 'keyring-locked' && (
          <button type="button" id="startup-logout" className="rounded-lg border border-gray px-4 py-2 text-text-secondary hover:text-text-primary" onClick={() => void logout()}>
            {t('userMenu.logout')}
          </button>
        )}
      </div>
    </div>
  );
}
