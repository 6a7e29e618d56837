// The alert area at the top right: errors and successes, each closed by its button or after about
// five seconds. Texts are shown as text, never as markup.
import { X } from 'lucide-react';
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';

export type AlertKind = 'error' | 'success' | 'info';
interface Alert {
  id: number;
  kind: AlertKind;
  text: string;
  fading: boolean;
}
export interface AlertsValue {
  showError: (text: string) => void;
  showSuccess: (text: string) => void;
  showInfo: (text: string) => void;
}

const AlertsContext = createContext<AlertsValue>({ showError: () => {}, showSuccess: () => {}, showInfo: () => {} });

export function useAlerts(): AlertsValue {
  return useContext(AlertsContext);
}

const kShownMs = 4800;
const kFadeMs = 300;

/**
 * `placement` "corner" floats the alerts over the top right; "top" puts them in the page's flow
 * above everything else, for a window too narrow to float them without covering its content.
 */
export function AlertProvider({ children, placement = 'corner' }: { children: ReactNode; placement?: 'corner' | 'top' }) {
  const [alerts, setAlerts] = useState<Alert[]>([]);
  const next = useRef(1);
  const close = useCallback((id: number) => setAlerts((list) => list.filter((a) => a.id !== id)), []);
  const show = useCallback(
    (kind: AlertKind, text: string) => {
      const id = next.current++;
      setAlerts((list) => [...list.filter((a) => a.kind !== kind), { id, kind, text, fading: false }]);
      setTimeout(() => setAlerts((list) => list.map((a) => (a.id === id ? { ...a, fading: true } : a))), kShownMs);
      setTimeout(() => close(id), kShownMs + kFadeMs);
    },
    [close],
  );
  const value = useMemo(
    () => ({
      showError: (t: string) => show('error', t),
      showSuccess: (t: string) => show('success', t),
      showInfo: (t: string) => show('info', t),
    }),
    [show],
  );
  const tone: Record<AlertKind, string> = { error: 'border-error', success: 'border-success', info: 'border-info' };
  const area = placement === 'corner'
    ? 'pointer-events-none fixed right-4 top-4 z-50 flex w-80 flex-col gap-2'
    : 'flex w-full flex-col gap-2 px-4 pt-4 empty:hidden';
  const list = (
      <div className={area} aria-live="polite" id="alert-area">
        {alerts.map((a) => (
          <div
            key={a.id}
            role={a.kind === 'error' ? 'alert' : 'status'}
            data-alert={a.kind}
            className={`pointer-events-auto flex items-start gap-2 rounded-lg border-l-4 bg-tertiary p-3 text-sm text-text-primary shadow-lg transition-opacity duration-300 ${tone[a.kind]} ${a.fading ? 'opacity-0' : 'opacity-100'}`}
          >
            <span className="flex-1 whitespace-pre-wrap">{a.text}</span>
            <button type="button" aria-label="×" onClick={() => close(a.id)} className="text-text-secondary hover:text-text-primary">
              <X size={16} />
            </button>
          </div>
        ))}
      </div>
  );
  return (
    <AlertsContext.Provider value={value}>
      {placement === 'top' && list}
      {children}
      {placement === 'corner' && list}
    </AlertsContext.Provider>
  );
}

/** The text of a thrown error, or "" when it has none (the caller then shows its own text). */
export function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : '';
}
