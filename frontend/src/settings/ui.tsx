// The small pieces every settings panel draws with: labelled fields, a confirmation dialog, and the
// one way a panel reports a failure (the error's own text, else the panel's fallback text).
import type { ParseKeys } from 'i18next';
import { useCallback, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { useModal } from '../shared/modal';

/** A key of the translation table. */
export type TextKey = ParseKeys;

export const inputClass =
  'w-full rounded-lg border border-gray-dark bg-secondary px-3 py-2 text-text-primary placeholder:text-text-dimmed focus:border-primary focus:outline-none';

export const buttonClass = 'rounded-lg bg-primary px-4 py-2 font-medium text-white hover:bg-primary-dark disabled:opacity-50';
export const quietButtonClass = 'rounded-lg px-3 py-1.5 text-sm text-text-secondary hover:bg-secondary hover:text-text-primary disabled:opacity-40';

export function Field(props: { label: string; htmlFor: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={props.htmlFor} className="text-sm font-medium text-text-secondary">
        {props.label}
      </label>
      {props.children}
    </div>
  );
}

/** Shows a failure: the error's message when it has one, else the translated fallback. */
export function useFailure() {
  const { t } = useTranslation();
  const { showError } = useAlerts();
  return useCallback((error: unknown, fallbackKey: TextKey) => showError(messageOf(error) || t(fallbackKey)), [showError, t]);
}

export function ConfirmDialog(props: { title: string; message: string; confirmLabel?: string; onConfirm: () => void; onCancel: () => void; busy?: boolean }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, props.onCancel);
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-darkest-background/70" data-testid="confirm-dialog">
      <div ref={box} role="alertdialog" aria-modal="true" aria-label={props.title} className="flex w-96 flex-col gap-4 rounded-2xl bg-tertiary p-6 text-text-primary shadow-xl">
        <h3 className="font-display text-xl">{props.title}</h3>
        <p className="text-sm text-text-secondary">{props.message}</p>
        <div className="flex justify-end gap-2">
          <button type="button" className={quietButtonClass} onClick={props.onCancel}>
            {t('common.cancel')}
          </button>
          <button type="button" id="confirm-yes" className="rounded-lg bg-error px-4 py-2 font-medium text-white disabled:opacity-50" disabled={props.busy} onClick={props.onConfirm}>
            {props.confirmLabel ?? t('common.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}

/** An on/off switch. */
export function Switch(props: { id: string; checked: boolean; label: string; onChange: (on: boolean) => void; disabled?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      id={props.id}
      aria-checked={props.checked}
      aria-label={props.label}
      title={props.label}
      disabled={props.disabled}
      onClick={(e) => {
        e.stopPropagation();
        props.onChange(!props.checked);
      }}
      className={`relative h-5 w-9 shrink-0 rounded-full transition-colors disabled:opacity-50 ${props.checked ? 'bg-primary' : 'bg-gray-dark'}`}
    >
      <span className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-transform ${props.checked ? 'left-0.5 translate-x-4' : 'left-0.5'}`} />
    </button>
  );
}
