// The frame of the library's dialogs: a dimmed backdrop (a click on it closes), a card with a
// title and a close button, Escape closes too.
import { X } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../shared/modal';

export function HomeDialog(props: { id: string; title: string; onClose: () => void; width?: string; children: ReactNode }) {
  const { onClose } = props;
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose);
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80 p-6" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={box}
        id={props.id}
        role="dialog"
        aria-modal="true"
        aria-label={props.title}
        className={`flex max-h-full ${props.width ?? 'w-[32rem]'} flex-col gap-4 overflow-hidden rounded-2xl border border-gray-dark bg-tertiary p-6 text-text-primary shadow-xl`}
      >
        <div className="flex items-start justify-between gap-4">
          <h2 className="font-display text-2xl">{props.title}</h2>
          <button type="button" aria-label={t('common.close')} title={t('common.close')} data-testid="dialog-close" className="rounded p-1 text-text-secondary hover:bg-secondary hover:text-text-primary" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="flex min-h-0 flex-col gap-4 overflow-y-auto">{props.children}</div>
      </div>
    </div>
  );
}

/**
 * The two buttons at the foot of a form: cancel and the main action. `submit`: the action is the
 * form's submit button, so that Enter in any of its fields runs it (the form's onSubmit does).
 */
export function DialogButtons(props: { cancel: string; confirm: string; onCancel: () => void; onConfirm: () => void; busy?: boolean; danger?: boolean; confirmId: string; submit?: boolean }) {
  return (
    <div className="flex justify-end gap-2 pt-2">
      <button type="button" className="rounded-lg px-4 py-2 text-text-secondary hover:text-text-primary" onClick={props.onCancel} disabled={props.busy}>
        {props.cancel}
      </button>
      <button
        type={props.submit ? 'submit' : 'button'}
        id={props.confirmId}
        disabled={props.busy}
        onClick={props.submit ? undefined : props.onConfirm}
        className={`rounded-lg px-4 py-2 text-white disabled:opacity-60 ${props.danger ? 'bg-error hover:opacity-90' : 'bg-primary hover:bg-primary-dark'}`}
      >
        {props.confirm}
      </button>
    </div>
  );
}
