// Where the side panels sit: which buttons the right bar offers for a book, how wide its panel is
// beside the writing column, and when the chapter list folds away to leave the column its room.
import type { BookTools, CurrentBook } from '../../shared/bookContext';
import { kRightBarOrder, type RightBarPanelId } from '../rightBarPanels';

const kToolOf: Partial<Record<RightBarPanelId, keyof BookTools>> = {
  worlds: 'worlds',
  locations: 'locations',
  characters: 'characters',
  spells: 'spells',
  notes: 'notes',
};

// Answered by the writing service: no use offline or for a book it does not hold.
const kServiceOnly = new Set<RightBarPanelId>(['assistant', 'dictionary', 'synonyms', 'conjugation', 'encyclopedia']);

/** The buttons shown for the open book: the service's tools need it, the assistant its switch too. */
export function visiblePanels(book: Pick<CurrentBook, 'localBook' | 'lumoraEnabled' | 'tools'>, offline: boolean): RightBarPanelId[] {
  return kRightBarOrder.filter((id) => {
    if (kServiceOnly.has(id) && (offline || book.localBook)) return false;
    if (id === 'assistant') return book.lumoraEnabled !== false;
    const tool = kToolOf[id];
    return tool ? book.tools[tool] : true;
  });
}

/** The writing column never gets narrower than this while a panel is open. */
export const kMinColumn = 480;
export const kPanelWidth = 450;
const kMinPanelWidth = 300;
/** Narrower still once every bar that can fold has (a large text scale leaves ~800 px). */
export const kNarrowPanelWidth = 240;

/**
 * How the right panel sits in a row of `row` px whose other bars take `bars` px: beside the screen
 * at its full width, narrowed (down to `narrowest`) so that the screen keeps `kMinColumn`, or,
 * where even a narrowed panel leaves the screen too little, over the screen's right side.
 */
export function panelLayout(row: number, bars: number, narrowest = kMinPanelWidth): { overlay: boolean; width: number } {
  // The bar's and the panel's borders take a pixel each.
  const room = row - bars - kMinColumn - 2;
  if (room >= kPanelWidth) return { overlay: false, width: kPanelWidth };
  if (room >= narrowest) return { overlay: false, width: room };
  return { overlay: true, width: Math.max(0, Math.min(kPanelWidth, row - bars)) };
}

/** Each bar's column of buttons, and the chapter list beside the left one (border included). */
export const kBarNav = 56;
export const kListWidth = 288;

/**
 * Whether the chapter list folds away while a panel is open in a row of `row` px: it does when,
 * with it shown, the panel could only lie over the writing column.
 */
export function listFolds(row: number): boolean {
  // The left bar's own border, then the right bar's column.
  return panelLayout(row, kBarNav + kListWidth + 1 + kBarNav).overlay;
}

/**
 * Whether the left bar folds whole, its column of buttons too, while a panel is open: where, with
 * the list folded, the panel could only lie over the writing column. The panel's button closes it,
 * and the bar comes back with the list.
 */
export function leftBarFolds(row: number): boolean {
  return panelLayout(row, kBarNav + 1 + kBarNav).overlay;
}
