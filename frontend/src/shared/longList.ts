// Long lists drawn without freezing the window: a list that grows frame by frame to its length,
// and a window of fixed-height rows that follows its scrolling container. A long book's lists
// (the plan's chapters and links, the chapter list) would otherwise be drawn whole in one task.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** Frames that came this quickly let a growing list take twice as many items at the next one; */
export const kQuickFrameMs = 60;
/** frames this slow halve it again. */
export const kSlowFrameMs = 120;
/** A growing list takes at most this many times its first step at one frame. */
const kMostSteps = 32;

/**
 * The items a growing list takes at its next frame, after one that took `gapMs` since the one
 * before (0: none before): as many again while frames come quickly, half as many when they come
 * slowly, between the first step and `kMostSteps` times it.
 */
function nextGrowth(taken: number, first: number, gapMs: number): number {
  if (gapMs <= 0) return taken;
  if (gapMs < kQuickFrameMs) return Math.min(taken * 2, first * kMostSteps);
  if (gapMs > kSlowFrameMs) return Math.max(first, Math.floor(taken / 2));
  return taken;
}

/**
 * How many of `total` items to draw: `step` at first, more at each animation frame until all are
 * (more at once while the window keeps drawing quickly, so that a long list does not take a
 * frame per small part); an item added later shows at once (or at the next frame).
 */
export function useGrowingCount(total: number, step: number): number {
  const [count, setCount] = useState(step);
  const pace = useRef({ taken: step, last: 0 });
  const growing = count < total;
  useEffect(() => {
    if (!growing) {
      // A list that grows again later starts from its first pace.
      pace.current = { taken: step, last: 0 };
      return;
    }
    const frame = requestAnimationFrame((now) => {
      const p = pace.current;
      p.taken = nextGrowth(p.taken, step, p.last ? now - p.last : 0);
      p.last = now;
      setCount((c) => c + p.taken);
    });
    return () => cancelAnimationFrame(frame);
  }, [growing, count, step]);
  return Math.min(count, total);
}

export interface RowWindow {
  /** The first row drawn and the one past the last. */
  start: number;
  end: number;
}

/**
 * The rows of a list to draw: those in sight in `scroller` (plus `overscan` on each side), for a
 * list of `count` rows of `rowHeight` pixels that starts where `list` stands inside `scroller`.
 */
export function rowWindow(count: number, rowHeight: number, listTop: number, scrollTop: number, viewHeight: number, overscan: number): RowWindow {
  const first = Math.floor((scrollTop - listTop) / rowHeight) - overscan;
  const last = Math.ceil((scrollTop + viewHeight - listTop) / rowHeight) + overscan;
  const start = Math.min(count, Math.max(0, first));
  return { start, end: Math.max(start, Math.min(count, last)) };
}

/**
 * The window of `count` rows of `rowHeight` pixels of the list `list` drawn in the scrolling
 * element `scroller`, kept up to date as it scrolls or changes size; `scrollTo(i)` brings row i
 * to the middle of the view.
 */
export function useRowWindow(count: number, rowHeight: number, scroller: RefObject<HTMLElement | null>, list: RefObject<HTMLElement | null>, overscan = 8) {
  const [view, setView] = useState({ listTop: 0, scrollTop: 0, height: 0 });
  const measure = useCallback(() => {
    const s = scroller.current;
    const l = list.current;
    if (!s || !l) return;
    const listTop = l.getBoundingClientRect().top - s.getBoundingClientRect().top + s.scrollTop;
    setView((v) => (v.listTop === listTop && v.scrollTop === s.scrollTop && v.height === s.clientHeight ? v : { listTop, scrollTop: s.scrollTop, height: s.clientHeight }));
  }, [scroller, list]);
  useLayoutEffect(() => {
    measure();
    const s = scroller.current;
    if (!s) return;
    s.addEventListener('scroll', measure, { passive: true });
    const resized = new ResizeObserver(measure);
    resized.observe(s);
    return () => {
      s.removeEventListener('scroll', measure);
      resized.disconnect();
    };
  }, [scroller, measure]);
  // What stands above the list (the sheet, a form opened in it) can move it.
  useLayoutEffect(measure);
  const scrollTo = useCallback(
    (index: number) => {
      const s = scroller.current;
      if (!s) return;
      s.scrollTop = Math.max(0, view.listTop + index * rowHeight + rowHeight / 2 - s.clientHeight / 2);
    },
    [scroller, view.listTop, rowHeight],
  );
  return { ...rowWindow(count, rowHeight, view.listTop, view.scrollTop, view.height || 1000, overscan), scrollTo };
}
