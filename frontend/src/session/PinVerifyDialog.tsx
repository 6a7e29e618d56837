// The PIN dialog that opens the local data without a network sign-in.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { offlinePinVerify } from '../api/commands';
import { kMaxPinFailures } from './offlineState';
import { refusalText, rejectionText } from './pinAnswers';
import { PinField } from './PinField';
import { logout } from './windows';

/**
 * Over the main window the dialog covers the frame; `inline` draws it as a card in the page's own
 * flow (the offline sign-in page, which shows its own title and buttons around it).
 */
export function PinVerifyDialog(props: { onSuccess: (userId: string) => void; onCancel?: () => void; inline?: boolean }) {
  const { t } = useTranslation();
  const [pin, setPin] = useState('');
  const [visible, setVisible] = useState(false);
  const [error, setError] = useState('');
  const [failures, setFailures] = useState(0);
  const [running, setRunning] = useState(false);
  const locked = failures >= kMaxPinFailures;

  const submit = async () => {
    if (running || locked) return;
    if (pin.length < 4) {
      setError(t('offline.pin.verify.enterPin'));
      return;
    }
    setRunning(true);
    setError('');
    try {
      const result = await offlinePinVerify(pin);
      if (result.success && result.userId) {
        props.onSuccess(result.userId);
        return;
      }
      const count = failures + 1;
      setFailures(count);
      setPin('');
      setError(count >= kMaxPinFailures ? t('offline.pin.verify.tooManyAttempts') : refusalText(t, result.error));
    } catch (rejected) {
      // A refusal of the back end itself (its own lock-out included) is not one more failure here.
      setError(rejectionText(t, rejected));
    } finally {
      setRunning(false);
    }
  };

  const frame = props.inline
    ? 'flex w-full justify-center'
    : 'fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80';
  return (
    <div className={frame} id="pin-verify-dialog" data-failures={failures}>
      <div role="dialog" aria-modal={!props.inline} aria-label={t('offline.pin.verify.title')} className="flex w-full max-w-96 flex-col gap-4 rounded-2xl bg-tertiary p-6 text-text-primary shadow-xl">
        {!props.inline && <h2 className="font-display text-2xl">{t('offline.pin.verify.title')}</h2>}
        <p className="text-sm text-text-secondary">{t('offline.pin.verify.subtitle')}</p>
        <PinField id="pin-verify" value={pin} onChange={setPin} visible={visible} onToggleVisible={() => setVisible((v) => !v)} disabled={running || locked} autoFocus onEnter={submit} placeholder={t('offline.pin.verify.placeholder')} />
        {error && <p role="alert" id="pin-verify-error" className="text-sm text-error">{error}</p>}
        {failures > 0 && !locked && (
          <p className="text-xs text-text-secondary" id="pin-verify-remaining">
            {t('offline.pin.verify.attemptsRemaining', { count: kMaxPinFailures - failures })}
          </p>
        )}
        <div className="flex items-center justify-between gap-2">
          <button type="button" id="pin-verify-logout" className="text-sm text-text-secondary underline" onClick={() => void logout()}>
            {t('userMenu.logout')}
          </button>
          <div className="flex gap-2">
            {props.onCancel && (
              <button type="button" id="pin-verify-cancel" className="rounded-lg px-4 py-2 text-text-secondary" onClick={props.onCancel}>
                {t('offline.pin.verify.cancelButton')}
              </button>
            )}
            <button type="button" id="pin-verify-submit" className="rounded-lg bg-primary px-4 py-2 font-medium text-white disabled:opacity-50" disabled={!pin || running || locked} onClick={submit}>
              {running ? t('offline.pin.verify.verifyingButton') : t('offline.pin.verify.unlockButton')}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
