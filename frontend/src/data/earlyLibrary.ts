// The library's lists of a start with a stored session, asked early; apart from the library's
// calls so that the entry, which asks them, does not carry the library's code.
import * as commands from '../api/commands';
import type { BookProps, SeriesListItem } from '../api/commands';
import type { Lang } from '../api/client';
import { callApi } from '../api/endpoints';

/**
 * The lists of a start with a stored session, asked while the start goes on (the service's beside
 * the author's check, this machine's once its store is open), so that the library's first load
 * finds them in: taken by that load only, and only for the token they were asked with.
 */
interface EarlyLists {
  token: string;
  serverBooks: Promise<BookProps[]>;
  serverSeries: Promise<SeriesListItem[]>;
  localBooks?: Promise<BookProps[]>;
  localSeries?: Promise<SeriesListItem[]>;
}
let early: EarlyLists | null = null;

/** Start-up found a stored token: the service's lists are asked with it now. */
export function prefetchServiceLibrary(token: string, lang: Lang): void {
  const quiet = <T,>(p: Promise<T>) => (p.catch(() => {}), p);
  early = {
    token,
    serverBooks: quiet(callApi('GET books', {}, { token, lang })),
    serverSeries: quiet(callApi('GET series/list', {}, { token, lang })),
  };
}

/** This machine's store is open for the author of the stored token: its lists are asked now. */
export function prefetchLocalLibrary(): void {
  if (!early) return;
  early.localBooks = commands.getBooks();
  early.localSeries = commands.getSeriesList();
  early.localBooks.catch(() => {});
  early.localSeries.catch(() => {});
}

/** The lists asked early for `token`, once: the first load takes them, any later one asks anew. */
export function takeEarlyLibrary(token: string | undefined): EarlyLists | null {
  const taken = early;
  early = null;
  return taken && taken.token === token ? taken : null;
}
