import { describe, expect, it } from 'vitest';
import { maskBackground, placeAtPercent, placeNextTo } from './placement';

const view = { width: 1280, height: 800 };

describe('placeNextTo', () => {
  it.each([
    { name: 'auto: right of a target on the left', target: { left: 40, top: 300, width: 100, height: 40 }, position: 'auto' as const, at: { left: 160, top: 170 } },
    { name: 'auto: left of a target on the right', target: { left: 1100, top: 300, width: 100, height: 40 }, position: 'auto' as const, at: { left: 660, top: 170 } },
    { name: 'auto: below a target as wide as the window', target: { left: 20, top: 100, width: 1240, height: 40 }, position: 'auto' as const, at: { left: 430, top: 160 } },
    { name: 'bottom, centred under the target', target: { left: 500, top: 60, width: 200, height: 40 }, position: 'bottom' as const, at: { left: 390, top: 120 } },
    { name: 'top of a target near the top edge goes below it', target: { left: 500, top: 30, width: 200, height: 40 }, position: 'top' as const, at: { left: 390, top: 90 } },
    { name: 'bottom-right of a target in the corner goes above it', target: { left: 1200, top: 760, width: 60, height: 30 }, position: 'bottom-right' as const, at: { left: 840, top: 440 } },
    { name: 'left of the first card, with no room on its left, goes right of it', target: { left: 250, top: 200, width: 176, height: 300 }, position: 'left' as const, at: { left: 446, top: 200 } },
    { name: 'auto: above a wide target at the bottom', target: { left: 20, top: 600, width: 1240, height: 120 }, position: 'auto' as const, at: { left: 430, top: 280 } },
    { name: 'no side has room: the card stays inside the window', target: { left: 0, top: 0, width: 1280, height: 800 }, position: 'auto' as const, at: { left: 840, top: 250 } },
  ])('$name', ({ target, position, at }) => {
    expect(placeNextTo(target, position, view)).toEqual(at);
  });
});

it('a centred step puts the card in the middle of the window', () => {
  expect(placeAtPercent(50, 50, view)).toEqual({ left: 430, top: 250 });
});

it("the mask's hole reaches 10 px past the target's corners, dark 20 px further", () => {
  // A tall tile: half its larger side would leave its corners in the dark.
  expect(maskBackground({ left: 100, top: 50, width: 120, height: 160 })).toBe('radial-gradient(circle at 160px 130px, transparent 110px, rgba(0, 0, 0, 0.7) 130px)');
});
