// Where a tour step's card and the mask's hole go: plain geometry, no DOM.

export type TourPosition = 'top' | 'bottom' | 'left' | 'right' | 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right' | 'auto';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The card is placed as if it had this size, whatever it measures. */
export const kCard = { width: 420, height: 300 };
/** Kept between the card and the target, and between the card and the window edges. */
export const kGap = 20;

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));

/** The card's top-left corner for a step at `x`/`y` percent of the window (its centre there). */
export function placeAtPercent(x: number, y: number, view: { width: number; height: number }): { left: number; top: number } {
  return {
    left: clamp((view.width * x) / 100 - kCard.width / 2, kGap, view.width - kCard.width - kGap),
    top: clamp((view.height * y) / 100 - kCard.height / 2, kGap, view.height - kCard.height - kGap),
  };
}

type Side = Exclude<TourPosition, 'auto'>;
const kOpposite: Record<Side, Side> = {
  top: 'bottom',
  bottom: 'top',
  left: 'right',
  right: 'left',
  'top-left': 'bottom-left',
  'top-right': 'bottom-right',
  'bottom-left': 'top-left',
  'bottom-right': 'top-right',
};

/**
 * The card's top-left corner next to `target`, kept inside the window. A side where the card does
 * not fit gives way to its opposite, then to right, left, below and above ("auto" starts there):
 * the card never covers what it points at while some side has room.
 */
export function placeNextTo(target: Box, position: TourPosition, view: { width: number; height: number }): { left: number; top: number } {
  const right = target.left + target.width;
  const bottom = target.top + target.height;
  const centreX = target.left + target.width / 2 - kCard.width / 2;
  const centreY = target.top + target.height / 2 - kCard.height / 2;
  const above = target.top - kGap - kCard.height;
  const below = bottom + kGap;
  const spots: Record<Side, { left: number; top: number }> = {
    top: { left: centreX, top: above },
    bottom: { left: centreX, top: below },
    left: { left: target.left - kGap - kCard.width, top: centreY },
    right: { left: right + kGap, top: centreY },
    'top-left': { left: target.left, top: above },
    'top-right': { left: right - kCard.width, top: above },
    'bottom-left': { left: target.left, top: below },
    'bottom-right': { left: right - kCard.width, top: below },
  };
  // Beside the target only the width must fit, above or below only the height: the other way
  // is clamped into the window without reaching the target.
  const fits = (side: Side) => {
    const spot = spots[side];
    return side === 'left' || side === 'right'
      ? spot.left >= kGap && spot.left + kCard.width <= view.width - kGap
      : spot.top >= kGap && spot.top + kCard.height <= view.height - kGap;
  };
  const order: Side[] = position === 'auto' ? [] : [position, kOpposite[position]];
  order.push('right', 'left', 'bottom', 'top');
  const side = order.find(fits) ?? order[0];
  const spot = spots[side];
  return {
    left: clamp(spot.left, kGap, view.width - kCard.width - kGap),
    top: clamp(spot.top, kGap, view.height - kCard.height - kGap),
  };
}

/** The mask: clear over the whole target and 10 px beyond its corners, dark from 20 px further. */
export function maskBackground(target: Box | null): string {
  const dark = 'rgba(0, 0, 0, 0.7)';
  if (!target) return dark;
  const radius = Math.hypot(target.width, target.height) / 2 + 10;
  const x = target.left + target.width / 2;
  const y = target.top + target.height / 2;
  return `radial-gradient(circle at ${x}px ${y}px, transparent ${radius}px, ${dark} ${radius + 20}px)`;
}
