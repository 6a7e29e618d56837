// The alerts: errors, successes and notes, each closed by its button or after about five seconds.
// In the main window they take a strip of their own above the footer, so that they cover no
// control; a window without that strip shows them at its top right. Texts are shown as text, never
// as markup. The composition holds the provider; every feature shows its alerts through it.
import { X } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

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

export function AlertProvider({ children }: { children: ReactNode }) {
  const [alerts, setAlerts] = useState<Alert[]>([]);
  const next = useRef(1);
  // An alert's timers end with the provider: one left running would update a torn-down tree.
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, []);
  const later = useCallback((fn: () => void, ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      fn();
    }, ms);
    timers.current.add(t);
  }, []);
  const close = useCallback((id: number) => setAlerts((list) => list.filter((a) => a.id !== id)), []);
  const show = useCallback(
    (kind: AlertKind, text: string) => {
      const id = next.current++;
      setAlerts((list) => [...list.filter((a) => a.kind !== kind), { id, kind, text, fading: false }]);
      later(() => setAlerts((list) => list.map((a) => (a.id === id ? { ...a, fading: true } : a))), kShownMs);
      later(() => close(id), kShownMs + kFadeMs);
    },
    [close, later],
  );
  const value = useMemo(
    () => ({
      showError: (t: string) => show('error', t),
      showSuccess: (t: string) => show('success', t),
      showInfo: (t: string) => show('info', t),
    }),
    [show],
  );
  const [areas, setAreas] = useState(0);
  const list = useMemo(() => ({ alerts, close, setAreas }), [alerts, close]);
  return (
    <AlertsContext.Provider value={value}>
      <AlertListContext.Provider value={list}>
        {children}
        {areas === 0 && (
          <div className="pointer-events-none fixed right-4 top-4 z-50 flex w-80 flex-col gap-2" aria-live="polite">
            <AlertItems />
          </div>
        )}
      </AlertListContext.Provider>
    </AlertsContext.Provider>
  );
}

interface AlertList {
  alerts: Alert[];
  close: (id: number) => void;
  setAreas: (change: (n: number) => number) => void;
}
const AlertListContext = createContext<AlertList>({ alerts: [], close: () => {}, setAreas: () => {} });
const kTone: Record<AlertKind, string> = { error: 'border-error', success: 'border-success', info: 'border-info' };

function AlertItems() {
  const { alerts, close } = useContext(AlertListContext);
  const { t } = useTranslation();
  return alerts.map((a) => (
    <div
      key={a.id}
      role={a.kind === 'error' ? 'alert' : 'status'}
      data-alert={a.kind}
      className={`pointer-events-auto flex w-80 max-w-full items-start gap-2 rounded-lg border-l-4 bg-tertiary p-3 text-sm text-text-primary shadow-lg transition-opacity duration-300 ${kTone[a.kind]} ${a.fading ? 'opacity-0' : 'opacity-100'}`}
    >
      <span className="flex-1 whitespace-pre-wrap">{a.text}</span>
      <button type="button" aria-label={t('common.close')} title={t('common.close')} onClick={() => close(a.id)} className="text-text-secondary hover:text-text-primary">
        <X size={16} />
      </button>
    </div>
  ));
}

/** The main window's strip of alerts, in the layout's flow: it takes room only while one is shown. */
export function AlertArea() {
  const { alerts, setAreas } = useContext(AlertListContext);
  useEffect(() => {
    setAreas((n) => n + 1);
    return () => setAreas((n) => n - 1);
  }, [setAreas]);
  if (alerts.length === 0) return null;
  return (
    // Above the dialogs' backdrops too: a dialog's own error must stay readable and closable.
    <div id="alert-area" className="relative z-[70] flex shrink-0 flex-wrap justify-end gap-2 border-t border-gray-dark bg-dark-background px-4 py-2" aria-live="polite">
      <AlertItems />
    </div>
  );
}

/** The text of a thrown error, or "" when it has none (the caller then shows its own text). */
export function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : '';
}
