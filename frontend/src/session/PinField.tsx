// A masked PIN field keeping digits only (at most 8).
import { Eye, EyeOff } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { pinDigits } from './offlineState';

export function PinField(props: {
  id: string;
  label?: string;
  value: string;
  onChange: (v: string) => void;
  visible: boolean;
  onToggleVisible?: () => void;
  disabled?: boolean;
  autoFocus?: boolean;
  onEnter?: () => void;
  placeholder?: string;
}) {
  const { t } = useTranslation();
  return (
    <label className="flex flex-col gap-1 text-sm text-text-secondary" htmlFor={props.id}>
      {props.label}
      <div className="flex items-center gap-2 rounded-lg border border-gray bg-dark-background px-3 py-2">
        <input
          id={props.id}
          // Named by the label's text alone, not the show button inside the label too.
          aria-label={props.label}
          className="flex-1 bg-transparent text-center text-xl tracking-[0.5em] text-text-primary outline-none"
          type={props.visible ? 'text' : 'password'}
          inputMode="numeric"
          autoComplete="off"
          placeholder={props.placeholder ?? '••••'}
          value={props.value}
          disabled={props.disabled}
          autoFocus={props.autoFocus}
          onChange={(e) => props.onChange(pinDigits(e.target.value))}
          onKeyDown={(e) => {
            if (e.key === 'Enter') props.onEnter?.();
          }}
        />
        {props.onToggleVisible && (
          <button
            type="button"
            aria-label={t(props.visible ? 'a11y.hidePin' : 'a11y.showPin')}
            title={t(props.visible ? 'a11y.hidePin' : 'a11y.showPin')}
            aria-pressed={props.visible}
            onClick={props.onToggleVisible}
            className="text-text-secondary"
          >
            {props.visible ? <EyeOff size={18} /> : <Eye size={18} />}
          </button>
        )}
      </div>
    </label>
  );
}
