// The alerts: errors, successes and notes, each closed by its button or after a time that grows
// with its text (five seconds at least), and held while the pointer is over it or the focus in it.
// In the main window they float where they cover no control and no dialog (the footer's strip at
// first); a window without that place shows them at its top right. Texts are shown as text, never
// as markup. The composition holds the provider; every feature shows its alerts through it.
import { X } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

export type AlertKind = 'error' | 'success' | 'info';
interface Alert {
  id: number;
  kind: AlertKind;
  /** What it tells, oldest first: a note past the first few gathers the next ones. */
  lines: { key: number; text: string }[];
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
/** Notes shown at once at most; a further one joins the newest. */
const kMostNotes = 3;
const kFadeMs = 300;
// A longer text stays longer, about what a slow reader needs for it, up to half a minute: a note
// that gathered many stays while the pointer or the focus holds it.
const kShownPerCharMs = 60;
const kLongestShownMs = 30000;
/** How long an alert of `text` shows before it fades (while nothing holds it). */
export const shownMs = (text: string) => Math.min(kLongestShownMs, Math.max(kShownMs, 1000 + kShownPerCharMs * [...text].length));
type Holder = 'pointer' | 'focus';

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
  // Each alert's own timers, what it tells, and what holds it shown (the pointer over it, the focus in it).
  const ofAlert = useRef(new Map<number, { kind: AlertKind; lines: string[]; timers: ReturnType<typeof setTimeout>[]; held: Set<Holder> }>());
  const later = useCallback((fn: () => void, ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      fn();
    }, ms);
    timers.current.add(t);
    return t;
  }, []);
  const stopTimers = useCallback((id: number) => {
    for (const t of ofAlert.current.get(id)?.timers.splice(0) ?? []) {
      clearTimeout(t);
      timers.current.delete(t);
    }
  }, []);
  const close = useCallback(
    (id: number) => {
      stopTimers(id);
      ofAlert.current.delete(id);
      setAlerts((list) => list.filter((a) => a.id !== id));
    },
    [stopTimers],
  );
  const schedule = useCallback(
    (id: number) => {
      const entry = ofAlert.current.get(id);
      if (!entry || entry.held.size > 0) return;
      const ms = shownMs(entry.lines.join('\n'));
      entry.timers.push(
        later(() => setAlerts((list) => list.map((a) => (a.id === id ? { ...a, fading: true } : a))), ms),
        later(() => close(id), ms + kFadeMs),
      );
    },
    [close, later],
  );
  /** Shown again for its full time, `line` added to what it tells. */
  const renew = useCallback(
    (id: number, line?: string) => {
      const entry = ofAlert.current.get(id)!;
      stopTimers(id);
      if (line !== undefined) entry.lines.push(line);
      const key = next.current++;
      setAlerts((list) => list.map((a) => (a.id === id ? { ...a, fading: false, lines: line === undefined ? a.lines : [...a.lines, { key, text: line }] } : a)));
      schedule(id);
    },
    [schedule, stopTimers],
  );
  const show = useCallback(
    (kind: AlertKind, text: string) => {
      const shownOfKind = [...ofAlert.current].filter(([, entry]) => entry.kind === kind);
      if (kind === 'info') {
        // Notes each tell of something of their own (every copy a refresh kept): they stay side by
        // side, the same text once, and past a few the newest takes the next ones in, so that none
        // is lost and they stay few. What is shown stays in the page as it is, and only a line
        // added is new to the live region: a note is given to it once.
        const same = shownOfKind.find(([, entry]) => entry.lines.includes(text));
        if (same) return renew(same[0]);
        if (shownOfKind.length >= kMostNotes) return renew(shownOfKind.at(-1)![0], text);
      }
      // A newer error or success outdates the one of its kind.
      for (const [was] of kind === 'info' ? [] : shownOfKind) {
        stopTimers(was);
        ofAlert.current.delete(was);
      }
      const gone = new Set(kind === 'info' ? [] : shownOfKind.map(([was]) => was));
      const id = next.current++;
      const key = next.current++;
      setAlerts((list) => [...list.filter((a) => !gone.has(a.id)), { id, kind, lines: [{ key, text }], fading: false }]);
      ofAlert.current.set(id, { kind, lines: [text], timers: [], held: new Set() });
      schedule(id);
    },
    [renew, schedule, stopTimers],
  );
  // Held, an alert stays whole; let go, it shows its full time again.
  const hold = useCallback(
    (id: number, by: Holder, on: boolean) => {
      const entry = ofAlert.current.get(id);
      if (!entry || entry.held.has(by) === on) return;
      const wasHeld = entry.held.size > 0;
      if (on) entry.held.add(by);
      else entry.held.delete(by);
      if (entry.held.size > 0 && !wasHeld) {
        stopTimers(id);
        setAlerts((list) => list.map((a) => (a.id === id && a.fading ? { ...a, fading: false } : a)));
      } else if (entry.held.size === 0) schedule(id);
    },
    [schedule, stopTimers],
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
  const list = useMemo(() => ({ alerts, close, hold, setAreas }), [alerts, close, hold]);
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
  hold: (id: number, by: Holder, on: boolean) => void;
  setAreas: (change: (n: number) => number) => void;
}
const AlertListContext = createContext<AlertList>({ alerts: [], close: () => {}, hold: () => {}, setAreas: () => {} });
const kTone: Record<AlertKind, string> = { error: 'border-error', success: 'border-success', info: 'border-info' };

/** A note's lines scroll past this height, the newest in sight: every note fits the window. */
function Lines({ lines }: { lines: Alert['lines'] }) {
  const box = useRef<HTMLDivElement>(null);
  const count = lines.length;
  useLayoutEffect(() => {
    if (box.current && count > 1) box.current.scrollTop = box.current.scrollHeight;
  }, [count]);
  return (
    <div ref={box} data-alert-lines className="max-h-[min(9rem,22vh)] flex-1 space-y-1 overflow-y-auto overscroll-contain whitespace-pre-wrap">
      {lines.map((line) => (
        <p key={line.key}>{line.text}</p>
      ))}
    </div>
  );
}

function AlertItems() {
  const { alerts, close, hold } = useContext(AlertListContext);
  const { t } = useTranslation();
  return alerts.map((a) => (
    <div
      key={a.id}
      role={a.kind === 'error' ? 'alert' : 'status'}
      // A line a note gathers is read out alone, not the note again with it.
      aria-atomic="false"
      data-alert={a.kind}
      onMouseEnter={() => hold(a.id, 'pointer', true)}
      onMouseLeave={() => hold(a.id, 'pointer', false)}
      onFocus={() => hold(a.id, 'focus', true)}
      onBlur={(e) => !e.currentTarget.contains(e.relatedTarget as Node | null) && hold(a.id, 'focus', false)}
      className={`pointer-events-auto flex w-fit max-w-full items-start gap-2 rounded-lg border-l-4 bg-tertiary px-3 py-1 text-sm text-text-primary shadow-lg transition-opacity duration-300 ${kTone[a.kind]} ${a.fading ? 'opacity-0' : 'opacity-100'}`}
    >
      <Lines lines={a.lines} />
      <button type="button" aria-label={t('common.close')} title={t('common.close')} onClick={() => close(a.id)} className="mt-0.5 text-text-secondary hover:text-text-primary">
        <X size={16} />
      </button>
    </div>
  ));
}

const kControl = 'button, a[href], input, select, textarea, [contenteditable="true"], [role="button"], [role="dialog"], [aria-modal="true"]';
const kEdge = 2;

/** Whether a box of the window would hide a control or a dialog, ignoring `self` (the alerts). */
function hides(left: number, top: number, width: number, height: number, self: HTMLElement): boolean {
  for (let y = top + 1; y < top + height; y += Math.max(1, Math.min(12, height - 2))) {
    for (let x = left + 1; x < left + width; x += 16) {
      const under = document.elementsFromPoint(x, y).find((e) => !self.contains(e));
      if (under?.closest(kControl)) return true;
    }
  }
  return false;
}

/** The first place, of the window's lower then upper edge, right to left, where the alerts hide nothing. */
function placeFor(stack: HTMLElement): { left: number; top: number } {
  const { width, height } = stack.getBoundingClientRect();
  const lefts = [innerWidth - width - 8, (innerWidth - width) / 2, 8];
  const tops = [innerHeight - height - kEdge, kEdge];
  const spots = tops.flatMap((top) => lefts.map((left) => ({ left: Math.max(0, left), top: Math.max(0, top) })));
  return spots.find((s) => !hides(s.left, s.top, width, height, stack)) ?? spots[0];
}

/**
 * The main window's alerts: each takes its own room only, at a place where it hides no control and
 * no dialog, looked for again while they show (a dialog may open, the window be resized).
 */
export function AlertArea() {
  const { alerts, setAreas } = useContext(AlertListContext);
  const stack = useRef<HTMLDivElement>(null);
  const [spot, setSpot] = useState<{ left: number; top: number } | null>(null);
  useEffect(() => {
    setAreas((n) => n + 1);
    return () => setAreas((n) => n - 1);
  }, [setAreas]);
  const shown = alerts.length > 0;
  useLayoutEffect(() => {
    if (!shown) return setSpot(null);
    const place = () => {
      if (!stack.current) return;
      const next = placeFor(stack.current);
      setSpot((s) => (s && s.left === next.left && s.top === next.top ? s : next));
    };
    place();
    const timer = setInterval(place, 250);
    window.addEventListener('resize', place);
    return () => {
      clearInterval(timer);
      window.removeEventListener('resize', place);
    };
  }, [shown, alerts]);
  return (
    // The live region stays in the page, empty between alerts: a region that comes with its text
    // is not read out.
    <div aria-live="polite">
      {shown && (
        // Above the dialogs' backdrops too: a dialog's own error must stay readable and closable.
        <div
          id="alert-area"
          ref={stack}
          style={{ left: spot?.left ?? 0, top: spot?.top ?? 0, visibility: spot ? 'visible' : 'hidden' }}
          className="pointer-events-none fixed z-[70] flex w-max max-w-[min(36rem,calc(100vw-1rem))] flex-col items-end gap-1"
        >
          <AlertItems />
        </div>
      )}
    </div>
  );
}

/** The text of a thrown error, or "" when it has none (the caller then shows its own text). */
export function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : '';
}
