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

function targetBox(step: TourStep): Box | null {
  if (!step.targetSelector) return null;
  const element = document.querySelector(step.targetSelector);
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

interface Shown {
  index: number;
  target: Box | null;
  card: boolean;
}

/**
 * `onComplete` runs when the last step's button is pressed; a click on the mask calls `onClose`
 * and completes nothing.
 */
export function GuidedTour({ tourId, steps, onComplete, onClose }: { tourId: string; steps: TourStep[]; onComplete: () => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    let cancelled = false;
    const step = steps[index];
    void (async () => {
      setShown(null);
      await sleep(200);
      if (cancelled) return;
      if (step.targetSelector) document.querySelector(step.targetSelector)?.scrollIntoView({ block: 'center', inline: 'center' });
      await sleep(600);
      if (cancelled) return;
      setShown({ index, target: targetBox(step), card: false });
      await sleep(50);
      if (!cancelled) setShown((s) => (s && s.index === index ? { ...s, card: true } : s));
    })();
    return () => {
      cancelled = true;
    };
  }, [index, steps]);

  const next = useCallback(() => {
    if (index + 1 < steps.length) setIndex(index + 1);
    else onComplete();
  }, [index, steps.length, onComplete]);

  if (!shown) return null;
  const step = steps[shown.index];
  const view = { width: window.innerWidth, height: window.innerHeight };
  const at = shown.target ? placeNextTo(shown.target, step.position ?? 'auto', view) : placeAtPercent(step.x ?? 50, step.y ?? 50, view);
  const last = shown.index === steps.length - 1;
  return (
    <div id={`guided-tour-${tourId}`} data-step={step.id} className="fixed inset-0 z-[60]">
      <div data-testid="tour-mask" className="absolute inset-0" style={{ background: maskBackground(shown.target) }} onClick={onClose} />
      {shown.card ? (
        <div
          role="dialog"
          aria-modal="true"
          className="absolute flex w-[420px] flex-col gap-4 rounded-2xl border border-primary/40 bg-tertiary p-6 text-text-primary shadow-2xl"
          style={{ left: at.left, top: at.top }}
        >
          <p className="text-xs uppercase tracking-widest text-primary">
            {t('guideTour.stepOf', { current: shown.index + 1, total: steps.length })}
          </p>
          <h2 className="font-display text-2xl">{step.title}</h2>
          <p className="whitespace-pre-line text-sm text-text-secondary">{step.content}</p>
          <div className="flex justify-end gap-2">
            {shown.index > 0 ? (
              <button type="button" id="tour-previous" className="rounded-lg px-4 py-2 text-text-secondary hover:text-text-primary" onClick={() => setIndex(shown.index - 1)}>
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
