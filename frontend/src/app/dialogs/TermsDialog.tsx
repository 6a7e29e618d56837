// The terms of use: refusing signs out; accepting records the current version on the service.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../../shared/modal';
import { appConfig } from '../../api/config';
import { useFrameData } from '../../data/frame';
import { isFailure } from '../../data/path';
import { logout } from '../../session/windows';
import { messageOf, useAlerts } from '../../shared/alerts';

export function TermsDialog({ onAccepted }: { onAccepted: () => void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  // Must be answered: the keyboard stays in it, Escape closes nothing.
  useModal(box);
  const { showError } = useAlerts();
  const { acceptTerms } = useFrameData();
  const [busy, setBusy] = useState(false);
  const accept = async () => {
    setBusy(true);
    try {
      if (isFailure(await acceptTerms())) showError(t('homePage.errors.termsAcceptError'));
      else onAccepted();
    } catch (e) {
      showError(messageOf(e) || t('homePage.errors.termsAcceptError'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80" id="terms-dialog">
      <div ref={box} role="dialog" aria-modal="true" className="flex w-[34rem] flex-col gap-3 rounded-2xl bg-tertiary p-6 text-text-primary">
        <h2 className="font-display text-2xl">{t('terms.title')}</h2>
        <p className="text-sm text-text-secondary">{t('terms.subtitle')}</p>
        <h3 className="font-semibold">{t('terms.mandatory')}</h3>
        <ul className="flex list-disc flex-col gap-1 pl-5 text-sm">
          <li>{t('terms.mandatoryDesc1')}</li>
          <li>{t('terms.mandatoryDesc2')}</li>
          <li>{t('terms.mandatoryDesc3')}</li>
        </ul>
        <h3 className="font-semibold">{t('terms.fullDoc')}</h3>
        <p className="text-sm">
          {t('terms.fullDocDesc')}{' '}
          <a href={`${appConfig.baseUrl}terms`} target="_blank" rel="noreferrer" className="text-primary underline">
            {t('terms.fullDocLink')}
          </a>
        </p>
        <h3 className="font-semibold">{t('terms.importance')}</h3>
        <p className="text-sm">{t('terms.importanceDesc')}</p>
        <p className="text-xs text-text-secondary">{t('terms.required')}</p>
        <div className="flex justify-end gap-2">
          <button type="button" id="terms-refuse" className="rounded-lg px-4 py-2 text-text-secondary" onClick={() => void logout()}>
            {t('terms.refuse')}
          </button>
          <button type="button" id="terms-accept" disabled={busy} className="rounded-lg bg-primary px-4 py-2 text-white disabled:opacity-50" onClick={() => void accept()}>
            {t('terms.accept')}
          </button>
        </div>
      </div>
    </div>
  );
}
