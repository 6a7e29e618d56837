// The PIN set-up after the first online sign-in.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../shared/modal';
import { offlineModeSet, offlinePinSet } from '../api/commands';
import { checkPinSetup } from './offlineState';
import { PinField } from './PinField';
import { useSession } from './SessionContext';

export function PinSetupDialog(props: { onClose?: () => void; onSuccess?: () => void; showOnFirstLogin: boolean }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, props.onClose);
  const { session } = useSession();
  const [pin, setPin] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [visible, setVisible] = useState(false);
  const [error, setError] = useState('');
  const [running, setRunning] = useState(false);
  if (!session.isConnected || !session.user) return null;

  const submit = async () => {
    const check = checkPinSetup(pin, confirmation);
    if (check) {
      setError(t(`offline.pin.errors.${check}`));
      return;
    }
    setError('');
    setRunning(true);
    try {
      const result = await offlinePinSet(pin);
      if (!result.success) {
        setError(result.error || t('offline.pin.errors.setupFailed'));
        return;
      }
      try {
        await offlineModeSet(true, 30);
      } catch {
        // The PIN is set, but the writer must see that the rest was not: the dialog stays open.
        setError(t('offline.pin.errors.setupFailed'));
        return;
      }
      props.onSuccess?.();
    } catch {
      setError(t('offline.pin.errors.setupFailed'));
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80" id="pin-setup-dialog">
      <div ref={box} role="dialog" aria-modal="true" className="flex w-96 flex-col gap-4 rounded-2xl bg-tertiary p-6 text-text-primary shadow-xl">
        <h2 className="font-display text-2xl">{t(props.showOnFirstLogin ? 'offline.pin.setup.titleFirstLogin' : 'offline.pin.setup.title')}</h2>
        <p className="text-sm text-text-secondary">{t('offline.pin.setup.subtitle')}</p>
        <p className="text-sm text-text-secondary">{t('offline.pin.setup.description')}</p>
        <PinField id="pin-setup" label={t('offline.pin.setup.pinLabel')} value={pin} onChange={setPin} visible={visible} onToggleVisible={() => setVisible((v) => !v)} disabled={running} />
        <PinField id="pin-confirm" label={t('offline.pin.setup.confirmPinLabel')} value={confirmation} onChange={setConfirmation} visible={visible} disabled={running} onEnter={submit} />
        {error && <p role="alert" id="pin-setup-error" className="text-sm text-error">{error}</p>}
        <div className="flex justify-end gap-2">
          {props.onClose && (
            <button type="button" id="pin-setup-later" className="rounded-lg px-4 py-2 text-text-secondary hover:text-text-primary" onClick={props.onClose}>
              {t('offline.pin.setup.laterButton')}
            </button>
          )}
          <button type="button" id="pin-setup-submit" className="rounded-lg bg-primary px-4 py-2 font-medium text-white disabled:opacity-50" disabled={!pin || !confirmation || running} onClick={submit}>
            {running ? t('offline.pin.setup.configuringButton') : t('offline.pin.setup.configureButton')}
          </button>
        </div>
        <p className="text-xs text-muted">{t('offline.pin.setup.footer')}</p>
      </div>
    </div>
  );
}
