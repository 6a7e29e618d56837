import { describe, expect, it } from 'vitest';
import { maskBackground, placeAtPercent, placeNextTo } from './placement';

const view = { width: 1280, height: 800 };

describe('placeNextTo', () => {
  it.each([
    { name: 'auto: right of a target on the left', target: { left: 40, top: 300, width: 100, height: 40 }, position: 'auto' as const, at: { left: 160, top: 170 } },
    { name: 'auto: left of a target on the right', target: { left: 1100, top: 300, width: 100, height: 40 }, position: 'auto' as const, at: { left: 660, top: 170 } },
    { name: 'auto: below a target as wide as the window', target: { left: 20, top: 100, width: 1240, height: 40 }, position: 'auto' as const, at: { left: 430, top: 160 } },
    { name: 'bottom, centred under the target', target: { left: 500, top: 60, width: 200, height: 40 }, position: 'bottom' as const, at: { left: 390, top: 120 } },
    { name: 'top of a target near the top edge stays 20 px inside', target: { left: 500, top: 30, width: 200, height: 40 }, position: 'top' as const, at: { left: 390, top: 20 } },
    { name: 'bottom-right of a target in the corner stays inside', target: { left: 1200, top: 760, width: 60, height: 30 }, position: 'bottom-right' as const, at: { left: 840, top: 480 } },
  ])('$name', ({ target, position, at }) => {
    expect(placeNextTo(target, position, view)).toEqual(at);
  });
});

it('a centred step puts the card in the middle of the window', () => {
  expect(placeAtPercent(50, 50, view)).toEqual({ left: 430, top: 250 });
});

it("the mask's hole is half the target's larger side plus 10 px, dark 20 px further", () => {
  expect(maskBackground({ left: 100, top: 50, width: 80, height: 40 })).toBe('radial-gradient(circle at 140px 70px, transparent 50px, rgba(0, 0, 0, 0.7) 70px)');
});
