// Rows changed on the service, read back from it into the local copy of a book or series kept on
// both sides. The service's rows keep their ids, times and fields as it stored them, and the back
// end stores them through the same receiving path as a refresh, which records them as exchanged:
// the local copy then shows offline what was typed online, and the next exchange finds nothing
// to move. No React here: the window's data layer and the tests' machines share it.
import type { BookSyncCompare } from '../api/commands';
import type { SeriesSyncCompare } from './compare';

export type ReadBackSide = 'books' | 'series';
type Lists<C> = { [K in keyof C as C[K] extends string[] ? K : never]?: string[] };
export type BookRows = Lists<BookSyncCompare>;
export type SeriesRows = Lists<SeriesSyncCompare>;
export type ChangedRows = BookRows | SeriesRows;

/** A request to the writing service by its table key; rejects on failure. */
export type ServiceRequest = (key: string, input: unknown) => Promise<unknown>;

export function bookCompare(id: string, rows: BookRows = {}): BookSyncCompare {
  const none = (k: keyof BookRows) => [...(rows[k] ?? [])];
  return {
    id,
    chapters: none('chapters'),
    chapterContents: none('chapterContents'),
    chapterInfos: none('chapterInfos'),
    characters: none('characters'),
    characterAttributes: none('characterAttributes'),
    locations: none('locations'),
    locationElements: none('locationElements'),
    locationSubElements: none('locationSubElements'),
    worlds: none('worlds'),
    worldElements: none('worldElements'),
    incidents: none('incidents'),
    plotPoints: none('plotPoints'),
    issues: none('issues'),
    actSummaries: none('actSummaries'),
    guideLine: false,
    aiGuideLine: false,
    bookTools: false,
    spells: none('spells'),
    spellTags: none('spellTags'),
    notes: none('notes'),
    noteTags: none('noteTags'),
  };
}

/**
 * A series comparison record naming `rows`, by the record's lists or by the arrays of a complete
 * series ("seriesCharacters" for "characters": a merge's `sendBack` names rows so).
 */
export function seriesCompare(id: string, rows: SeriesRows | Record<string, string[] | undefined> = {}): SeriesSyncCompare {
  const given = rows as Record<string, string[] | undefined>;
  const array = (k: string) => `series${k[0].toUpperCase()}${k.slice(1)}`;
  const none = (k: keyof SeriesRows) => [...(given[k] ?? []), ...(given[array(k)] ?? [])];
  return {
    id,
    books: [],
    characters: none('characters'),
    characterAttributes: none('characterAttributes'),
    worlds: none('worlds'),
    worldElements: none('worldElements'),
    locations: none('locations'),
    locationElements: none('locationElements'),
    locationSubElements: none('locationSubElements'),
    spells: none('spells'),
    spellTags: none('spellTags'),
    notes: none('notes'),
    noteTags: none('noteTags'),
  };
}

const kRead = {
  books: { key: 'POST book/sync/server-to-client', body: 'bookToSync', write: 'sync_book_to_client', compare: bookCompare },
  series: { key: 'POST series/sync/server-to-client', body: 'seriesToSync', write: 'sync_series_to_client', compare: seriesCompare },
} as const;

/** The command that stores what a read back of `side` answered. */
export const readBackChannel = (side: ReadBackSide) => kRead[side].write;

/** True when `rows` names no row at all (nothing to read). */
export function noRows(rows: ChangedRows | null | undefined): boolean {
  return !rows || Object.values(rows).every((ids) => !ids || ids.filter(Boolean).length === 0);
}

/**
 * The service's current copy of `rows` of book or series `id`, as the command of
 * `readBackChannel(side)` stores it; null when nothing is named or the service holds none of them.
 */
export async function readBack(request: ServiceRequest, side: ReadBackSide, id: string, rows: ChangedRows | null): Promise<unknown> {
  if (noRows(rows)) return null;
  const spec = kRead[side];
  const clean = Object.fromEntries(Object.entries(rows ?? {}).map(([k, ids]) => [k, (ids ?? []).filter((x) => typeof x === 'string' && x !== '')]));
  const answer = await request(spec.key, { [spec.body]: spec.compare(id, clean as never) });
  return answer && typeof answer === 'object' ? answer : null;
}
