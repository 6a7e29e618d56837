// The feedback form: a subject and a message, both needed, sent to the service.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../../shared/modal';
import { useFrameData } from '../../data/frame';
import { isFailure } from '../../data/path';
import { messageOf, useAlerts } from '../../shared/alerts';

export function FeedbackDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose);
  const { sendFeedback } = useFrameData();
  const { showSuccess } = useAlerts();
  const [subject, setSubject] = useState('');
  const [message, setMessage] = useState('');
  const [error, setError] = useState('');
  const [sending, setSending] = useState(false);

  const send = async () => {
    if (!subject.trim() || !message.trim()) {
      setError(t('feedback.errors.missingFields'));
      return;
    }
    setSending(true);
    setError('');
    try {
      if (isFailure(await sendFeedback(subject.trim(), message.trim()))) throw new Error('');
      showSuccess(t('feedback.success'));
      onClose();
    } catch (e) {
      setError(messageOf(e) || t('feedback.errors.sendFailed'));
    } finally {
      setSending(false);
    }
  };

  const field = 'rounded-lg border border-gray-dark bg-background px-3 py-2 text-sm text-text-primary';
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80" onClick={onClose}>
      <div ref={box} id="feedback-dialog" role="dialog" aria-modal="true" className="flex w-[30rem] flex-col gap-3 rounded-2xl bg-tertiary p-6 text-text-primary" onClick={(e) => e.stopPropagation()}>
        <h2 className="font-display text-2xl">{t('feedback.title')}</h2>
        <input id="feedback-subject" className={field} placeholder={t('feedback.subjectPlaceholder')} value={subject} onChange={(e) => setSubject(e.target.value)} />
        <textarea id="feedback-message" className={`${field} h-36 resize-none`} placeholder={t('feedback.messagePlaceholder')} value={message} onChange={(e) => setMessage(e.target.value)} />
        {error ? (
          <p id="feedback-error" role="alert" className="text-sm text-error">
            {error}
          </p>
        ) : null}
        <div className="flex justify-end gap-2">
          <button type="button" className="rounded-lg px-4 py-2 text-text-secondary" onClick={onClose}>
            {t('feedback.cancel')}
          </button>
          <button type="button" id="feedback-send" disabled={sending} className="rounded-lg bg-primary px-4 py-2 text-white disabled:opacity-50" onClick={() => void send()}>
            {t(sending ? 'feedback.sending' : 'feedback.send')}
          </button>
        </div>
      </div>
    </div>
  );
}
