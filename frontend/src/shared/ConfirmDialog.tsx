// A yes-or-no question over the frame, for the composition and the features alike.
import { useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from './modal';

export function ConfirmDialog(props: { id: string; title: string; children: ReactNode; confirmLabel?: string; busy?: boolean; danger?: boolean; onConfirm: () => void; onCancel: () => void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  // Escape is its Cancel.
  useModal(box, props.onCancel);
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80" onClick={props.onCancel}>
      <div ref={box} id={props.id} role="dialog" aria-modal="true" aria-label={props.title} className="flex w-[28rem] flex-col gap-4 rounded-2xl bg-tertiary p-6 text-text-primary" onClick={(e) => e.stopPropagation()}>
        <h2 className="font-display text-xl">{props.title}</h2>
        <div className="text-sm text-text-secondary">{props.children}</div>
        <div className="flex justify-end gap-2">
          <button type="button" className="rounded-lg px-4 py-2 text-text-secondary hover:text-text-primary" onClick={props.onCancel}>
            {t('common.cancel')}
          </button>
          <button
            type="button"
            id={`${props.id}-confirm`}
            disabled={props.busy}
            className={`rounded-lg px-4 py-2 text-white disabled:opacity-50 ${props.danger ? 'bg-error' : 'bg-primary'}`}
            onClick={props.onConfirm}
          >
            {props.confirmLabel ?? t('common.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
