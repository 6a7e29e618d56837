// A guided tour: a mask with a hole around each step's target and a card with the step's text.
// Used by the home tour and the library's first-book tour.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../modal';
import { maskBackground, placeAtPercent, placeNextTo, type Box, type TourPosition } from './placement';

export interface TourStep {
  id: string;
  title: string;
  content: string;
  /** Centre of the card in percent of the window, for a step without a target. */
  x?: number;
  y?: number;
  targetSelector?: string;
  position?: TourPosition;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** The step's target when it is on the page and drawn (a hidden card has no box). */
function shownTarget(step: TourStep): Element | null {
  if (!step.targetSelector) return null;
  const element = document.querySelector(step.targetSelector);
  return element && element.getClientRects().length > 0 ? element : null;
}

function boxOf(element: Element): Box {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

const inView = (b: Box) => b.width > 0 && b.height > 0 && b.left >= 0 && b.top >= 0 && b.left + b.width <= window.innerWidth && b.top + b.height <= window.innerHeight;

// How long the tour waits for its steps' targets to be drawn before it leaves them out; longer
// while the screen says it is still loading (aria-busy): a slow machine's library is still drawn.
const kTargetWaitMs = 1500;
const kBusyTargetWaitMs = 15000;
const screenBusy = () => document.querySelector('[aria-busy="true"]') !== null;

interface Shown {
  index: number;
  target: Box | null;
  card: boolean;
}

// Set on a step's target while it is lit: a control drawn only on hover shows itself for it.
const kLit = 'data-tour-lit';

/**
 * `onComplete` runs when the last step's button is pressed; a click on the mask calls `onClose`
 * and completes nothing. Before the first step, the steps whose target is not on the page are
 * left out, so that the count names only the steps shown; a step whose target still cannot be
 * shown once reached (out of view after scrolling) is dropped in the direction of travel.
 */
export function GuidedTour({ tourId, steps, onComplete, onClose }: { tourId: string; steps: TourStep[]; onComplete: () => void; onClose: () => void }) {
  const { t } = useTranslation();
  // The indices of the steps that will be shown; null while they are being decided.
  const [order, setOrder] = useState<number[] | null>(null);
  const [at, setAt] = useState(0);
  const [direction, setDirection] = useState<1 | -1>(1);
  const [shown, setShown] = useState<Shown | null>(null);

  // Decided again only when the steps themselves change, not their texts (a language switch).
  const targets = steps.map((s) => s.targetSelector ?? '').join('\n');
  useEffect(() => {
    let cancelled = false;
    setOrder(null);
    setAt(0);
    void (async () => {
      await sleep(200);
      const present = () => steps.map((s, i) => (!s.targetSelector || document.querySelector(s.targetSelector) ? i : -1)).filter((i) => i >= 0);
      let found = present();
      for (let waited = 0; found.length < steps.length && (waited < kTargetWaitMs || (screenBusy() && waited < kBusyTargetWaitMs)); waited += 100) {
        await sleep(100);
        if (cancelled) return;
        found = present();
      }
      if (cancelled) return;
      if (found.length === 0) onComplete();
      else setOrder(found);
    })();
    return () => {
      cancelled = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [targets]);

  const index = order ? order[Math.min(at, order.length - 1)] : -1;
  // The step is placed again when another step is reached, not when its texts change (a language
  // switch): the card then follows the language where it stands, instead of leaving the screen and
  // coming back.
  const placed = index >= 0 ? (steps[index]?.targetSelector ?? '') : null;
  const stepsNow = useRef(steps);
  stepsNow.current = steps;
  useEffect(() => {
    if (!order) return;
    let cancelled = false;
    const step = stepsNow.current[index];
    const drop = () => {
      const rest = order.filter((i) => i !== index);
      const to = direction === 1 ? at : Math.max(0, at - 1);
      if (rest.length === 0 || (direction === 1 && to >= rest.length)) return onComplete();
      setAt(to);
      setOrder(rest);
    };
    const lit = step.targetSelector ? document.querySelector(step.targetSelector) : null;
    lit?.setAttribute(kLit, '');
    void (async () => {
      setShown(null);
      await sleep(200);
      if (cancelled) return;
      const element = shownTarget(step);
      if (step.targetSelector && !element) return drop();
      element?.scrollIntoView({ block: 'center', inline: 'center' });
      await sleep(600);
      if (cancelled) return;
      const target = element && shownTarget(step) === element ? boxOf(element) : null;
      if (step.targetSelector && !(target && inView(target))) return drop();
      setShown({ index, target, card: false });
      await sleep(50);
      if (!cancelled) setShown((s) => (s && s.index === index ? { ...s, card: true } : s));
    })();
    return () => {
      cancelled = true;
      lit?.removeAttribute(kLit);
    };
    // onComplete is read when a last step is dropped; a new one from the caller starts nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [index, order, placed]);

  const total = order?.length ?? 0;
  const next = useCallback(() => {
    setDirection(1);
    if (at + 1 < total) setAt(at + 1);
    else onComplete();
  }, [at, total, onComplete]);
  const previous = useCallback(() => {
    setDirection(-1);
    setAt(Math.max(0, at - 1));
  }, [at]);

  // Modal from its first step to its end, gaps between steps included: the keys stay in the tour,
  // Escape closes it as a click on the mask does, and each card's button takes the focus.
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose, order !== null);
  const cardShown = shown?.card === true && shown.index === index;
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    // Between two cards the tour itself holds the focus the last card's button had.
    if (cardShown) el.querySelector<HTMLElement>('#tour-next, #tour-finish')?.focus();
    else if (!el.contains(document.activeElement)) el.focus();
  }, [cardShown, index, order]);

  if (!order) return null;
  if (!shown || shown.index !== index) return <div ref={box} tabIndex={-1} className="fixed inset-0 z-[60] outline-none" />;
  const step = steps[shown.index];
  const view = { width: window.innerWidth, height: window.innerHeight };
  const place = shown.target ? placeNextTo(shown.target, step.position ?? 'auto', view) : placeAtPercent(step.x ?? 50, step.y ?? 50, view);
  const number = at + 1;
  const last = number >= total;
  return (
    <div ref={box} tabIndex={-1} id={`guided-tour-${tourId}`} data-step={step.id} data-target={step.targetSelector ?? ''} className="fixed inset-0 z-[60] outline-none">
      <div data-testid="tour-mask" className="absolute inset-0" style={{ background: maskBackground(shown.target) }} onClick={onClose} />
      {shown.card ? (
        <div
          role="dialog"
          aria-modal="true"
          aria-labelledby={`tour-title-${tourId}`}
          className="absolute flex w-[420px] flex-col gap-4 rounded-2xl border border-primary/40 bg-tertiary p-6 text-text-primary shadow-2xl"
          style={{ left: place.left, top: place.top }}
        >
          <p className="text-xs uppercase tracking-widest text-primary">
            {t('guideTour.stepOf', { current: number, total })}
          </p>
          <h2 id={`tour-title-${tourId}`} className="font-display text-2xl">{step.title}</h2>
          <p className="whitespace-pre-line text-sm text-text-secondary">{step.content}</p>
          <div className="flex justify-end gap-2">
            {number > 1 ? (
              <button type="button" id="tour-previous" className="rounded-lg px-4 py-2 text-text-secondary hover:text-text-primary" onClick={previous}>
                {t('guideTour.previous')}
              </button>
            ) : null}
            <button type="button" id={last ? 'tour-finish' : 'tour-next'} className="rounded-lg bg-primary px-4 py-2 text-white" onClick={next}>
              {t(last ? 'guideTour.finish' : 'guideTour.next')}
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
