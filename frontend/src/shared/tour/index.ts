// The guided-tour mechanism, shared by the home tour and the library's first-book tour.
export { GuidedTour, type TourStep } from './GuidedTour';
export { isTourDue, rewriteTourKeys, tourDoneEvent, tourDoneOnRecord, tourStorageKey, useCompleteTour, type TourId } from './tourState';
export type { TourPosition } from './placement';
