import { afterEach, describe, expect, it, vi } from 'vitest';
import { WritingTimer } from './writingTime';

afterEach(() => vi.useRealTimers());

describe('the writing-time counter', () => {
  // Key presses at the given milliseconds, the counter read at `at`.
  it.each<[string, number[], number, number]>([
    ['nothing typed', [], 10_000, 0],
    ['one key: counted until idle', [0], 60_000, 5],
    ['steady typing', [0, 2000, 4000, 6000], 8000, 8],
    ['a long pause is not counted', [0, 30_000], 60_000, 10],
    ['typing again after idle restarts the ticker', [0, 5_500, 5_600], 20_000, 10],
    ['read while typing', [0, 1000, 2000], 2500, 2],
  ])('%s', (_, presses, at, expected) => {
    vi.useFakeTimers();
    const timer = new WritingTimer();
    let now = 0;
    for (const t of presses) {
      vi.advanceTimersByTime(t - now);
      now = t;
      timer.keyPressed();
    }
    vi.advanceTimersByTime(at - now);
    expect(timer.value).toBe(expected);
    timer.stop();
  });

  it('a save keeps the seconds counted while it ran', () => {
    vi.useFakeTimers();
    const timer = new WritingTimer();
    timer.keyPressed();
    vi.advanceTimersByTime(3000);
    const sent = timer.value;
    timer.keyPressed();
    vi.advanceTimersByTime(2000);
    timer.saved(sent);
    expect(timer.value).toBe(2);
    timer.stop();
    vi.advanceTimersByTime(10_000);
    expect(timer.value).toBe(2);
  });
});
