// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { kQuickFrameMs, kSlowFrameMs, rowWindow, useGrowingCount } from './longList';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('the rows of a long list in sight', () => {
  // 1,000 rows of 30 px starting 100 px down a 600 px view, 2 rows drawn beyond each edge.
  test.each([
    { name: 'at the top', scrollTop: 0, window: { start: 0, end: 19 } },
    { name: 'the list reaching the top', scrollTop: 100, window: { start: 0, end: 22 } },
    { name: 'in the middle', scrollTop: 100 + 30 * 500 + 15, window: { start: 498, end: 523 } },
    { name: 'at the end', scrollTop: 100 + 30 * 1000 - 600, window: { start: 978, end: 1000 } },
    { name: 'scrolled past the end', scrollTop: 100 + 30 * 2000, window: { start: 1000, end: 1000 } },
  ])('$name', ({ scrollTop, window }) => {
    expect(rowWindow(1000, 30, 100, scrollTop, 600, 2)).toEqual(window);
  });

  test('an empty list draws nothing', () => {
    expect(rowWindow(0, 30, 0, 0, 600, 8)).toEqual({ start: 0, end: 0 });
  });
});

describe('a list growing frame by frame', () => {
  // Frames run by hand, each at a given time since the one before.
  let queued: FrameRequestCallback[] = [];
  let now = 0;
  beforeEach(() => {
    queued = [];
    now = 0;
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => queued.push(f));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => {
      queued[id - 1] = () => {};
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  function grow(total: number, step: number) {
    const seen: number[] = [];
    function List() {
      seen.push(useGrowingCount(total, step));
      return null;
    }
    const host = document.createElement('div');
    const root = createRoot(host);
    act(() => root.render(<List />));
    const frame = (gapMs: number) => {
      now += gapMs;
      const due = queued;
      queued = [];
      act(() => due.forEach((f) => f(now)));
      return seen.at(-1)!;
    };
    return { frame, shown: () => seen.at(-1)!, end: () => act(() => root.unmount()) };
  }

  test('a long list drawn while frames come quickly takes a few frames, not one per first step', () => {
    const list = grow(2000, 60);
    let frames = 0;
    while (list.shown() < 2000 && frames < 100) {
      list.frame(16);
      frames++;
    }
    list.end();
    expect(list.shown()).toBe(2000);
    expect(frames).toBeLessThanOrEqual(8);
  });

  test('slow frames take the first step only, and frames between keep the pace they reached', () => {
    const list = grow(2000, 60);
    const counts = [list.shown(), list.frame(16), list.frame(16), list.frame(16), list.frame(kSlowFrameMs + 50), list.frame(kSlowFrameMs + 50), list.frame(kSlowFrameMs + 50)];
    const between = [list.frame(kQuickFrameMs + 10), list.frame(kQuickFrameMs + 10)];
    list.end();
    // 60, then the first gap is only a start: 120; quick frames double (240, 480), slow ones halve down to 60.
    expect(counts.slice(1).map((c, i) => c - counts[i])).toEqual([60, 120, 240, 120, 60, 60]);
    expect(between.map((c, i) => c - (i ? between[i - 1] : counts.at(-1)!))).toEqual([60, 60]);
  });

  test('never more than the list, and an item added later shows at once', () => {
    let total = 50;
    let shown = 0;
    function List() {
      shown = useGrowingCount(total, 60);
      return null;
    }
    const root = createRoot(document.createElement('div'));
    act(() => root.render(<List />));
    expect(shown).toBe(50);
    total = 51;
    act(() => root.render(<List />));
    expect(shown).toBe(51);
    expect(queued).toHaveLength(0);
    act(() => root.unmount());
  });
});
