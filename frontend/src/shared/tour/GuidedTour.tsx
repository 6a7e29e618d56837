// A guided tour: a mask with a hole around each step's target and a card with the step's text.
// Used by the home tour and the library's first-book tour.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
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

// How long a step waits for its target to be drawn (a library still loading) before it is skipped.
const kTargetWaitMs = 1500;

interface Shown {
  index: number;
  target: Box | null;
  card: boolean;
}

/**
 * `onComplete` runs when the last step's button is pressed; a click on the mask calls `onClose`
 * and completes nothing. A step whose target cannot be shown (absent, hidden, or out of view after
 * scrolling) is skipped in the direction of travel.
 */
export function GuidedTour({ tourId, steps, onComplete, onClose }: { tourId: string; steps: TourStep[]; onComplete: () => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  const [direction, setDirection] = useState<1 | -1>(1);
  const [skipped, setSkipped] = useState<ReadonlySet<number>>(new Set());
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    let cancelled = false;
    const step = steps[index];
    const skip = () => {
      setSkipped((s) => new Set(s).add(index));
      const to = index + direction;
      if (to >= steps.length) onComplete();
      else setIndex(Math.max(0, to));
    };
    void (async () => {
      setShown(null);
      await sleep(200);
      let element = shownTarget(step);
      for (let waited = 0; step.targetSelector && !element && waited < kTargetWaitMs; waited += 100) {
        await sleep(100);
        if (cancelled) return;
        element = shownTarget(step);
      }
      if (cancelled) return;
      if (step.targetSelector && !element) return skip();
      element?.scrollIntoView({ block: 'center', inline: 'center' });
      await sleep(600);
      if (cancelled) return;
      const target = element && shownTarget(step) === element ? boxOf(element) : null;
      if (step.targetSelector && !(target && inView(target))) return skip();
      setSkipped((s) => (s.has(index) ? new Set([...s].filter((i) => i !== index)) : s));
      setShown({ index, target, card: false });
      await sleep(50);
      if (!cancelled) setShown((s) => (s && s.index === index ? { ...s, card: true } : s));
    })();
    return () => {
      cancelled = true;
    };
    // onComplete is read when a last step is skipped; a new one from the caller starts nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [index, steps]);

  const next = useCallback(() => {
    setDirection(1);
    if (index + 1 < steps.length) setIndex(index + 1);
    else onComplete();
  }, [index, steps.length, onComplete]);
  const previous = useCallback(() => {
    setDirection(-1);
    setIndex(Math.max(0, index - 1));
  }, [index]);

  if (!shown) return null;
  const step = steps[shown.index];
  const view = { width: window.innerWidth, height: window.innerHeight };
  const at = shown.target ? placeNextTo(shown.target, step.position ?? 'auto', view) : placeAtPercent(step.x ?? 50, step.y ?? 50, view);
  // Counted without the steps skipped so far; the last step is the last one that can still come.
  const later = steps.slice(shown.index + 1).some((_, i) => !skipped.has(shown.index + 1 + i));
  const last = !later;
  const number = shown.index + 1 - [...skipped].filter((i) => i < shown.index).length;
  const total = steps.length - skipped.size;
  return (
    <div id={`guided-tour-${tourId}`} data-step={step.id} data-target={step.targetSelector ?? ''} className="fixed inset-0 z-[60]">
      <div data-testid="tour-mask" className="absolute inset-0" style={{ background: maskBackground(shown.target) }} onClick={onClose} />
      {shown.card ? (
        <div
          role="dialog"
          aria-modal="true"
          className="absolute flex w-[420px] flex-col gap-4 rounded-2xl border border-primary/40 bg-tertiary p-6 text-text-primary shadow-2xl"
          style={{ left: at.left, top: at.top }}
        >
          <p className="text-xs uppercase tracking-widest text-primary">
            {t('guideTour.stepOf', { current: number, total })}
          </p>
          <h2 className="font-display text-2xl">{step.title}</h2>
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
