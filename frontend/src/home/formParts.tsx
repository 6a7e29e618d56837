// Fields shared by the library's forms.
import type { ReactNode } from 'react';

export function Field(props: { label: string; htmlFor: string; hint?: string; children: ReactNode }) {
  return (
    <label htmlFor={props.htmlFor} className="flex flex-col gap-1 text-sm">
      <span className="text-text-secondary">
        {props.label}
        {props.hint && <span className="ml-1 text-xs text-text-dimmed">({props.hint})</span>}
      </span>
      {props.children}
    </label>
  );
}

export const kInputClass =
  'rounded-lg border border-gray-dark bg-secondary px-3 py-2 text-text-primary placeholder:text-text-dimmed focus:border-primary focus:outline-none disabled:opacity-60';

export function FormError(props: { id: string; text: string }) {
  if (!props.text) return null;
  return (
    <p id={props.id} role="alert" className="text-sm text-error">
      {props.text}
    </p>
  );
}
