// The home screen: the author's library of both sides in two groups, the search, the cards, and
// the ways in to open, delete and add a work.
import { Plus, Search } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { messageOf, useAlerts } from '../shared/alerts';
import { useFrameSetters } from '../shared/bookContext';
import { firstScreenDrawn } from '../shared/firstScreen';
import { LazyBoundary, lazyModule } from '../shared/lazyModule';
import { LocalStoreClosedError, useBookData } from '../data/books';
import { useLibraryData, type BookSides, type Library } from '../data/library';
import { useOfflineMode } from '../session/OfflineMode';
import { useSession } from '../session/SessionContext';
import { useBookSyncAction, useSyncLists } from '../sync/SyncContext';
import { BookCard, useCardLabels, type BadgeAction, type CardLabels } from './BookCard';
import { useFirstBookTourDue } from './firstBookTourDue';
import { groupCounts, groupLibrary, keepUnchanged, listsAgree, sameFields, searchLibrary, type HomeBook, type HomeItem, type HomeSeries, type LibraryGroups } from './library';
import { SeriesCard } from './SeriesCard';

const DeleteBookDialog = lazyModule(() => import('./DeleteBookDialog'), 'DeleteBookDialog');
const AddWorkDialog = lazyModule(() => import('./AddWorkDialog'), 'AddWorkDialog');
const SeriesView = lazyModule(() => import('./SeriesView'), 'SeriesView');
const FirstBookTour = lazyModule(() => import('./FirstBookTour'), 'FirstBookTour');
const SeriesSettingsDialog = lazyModule(() => import('../settings/SeriesSettingsDialog'), 'SeriesSettingsDialog');
const ShortStoryGenerator = lazyModule(() => import('../assistant/ShortStoryGenerator'), 'ShortStoryGenerator');

/** A card's room in the grid: its width or height (as drawn) and the gap after it. */
const kCardGap = 16;
const kCardRoom = { width: 176 + kCardGap, height: 277 + kCardGap };
/**
 * Cards drawn with a load before the rest: the rows the window can show (the header above the
 * grid leaves room for the last one partly shown), at least one row of a narrow window.
 */
function screenful(): number {
  const columns = Math.max(1, Math.floor(window.innerWidth / kCardRoom.width));
  const rows = Math.max(1, Math.ceil(window.innerHeight / kCardRoom.height));
  return columns * rows;
}
/**
 * The cards a keystroke sets in its own frame: the rows of the grid that the window shows below
 * the grid's top, measured on the grid as drawn (the header and the side bar take room that the
 * window's size alone does not tell); the window's estimate where nothing is laid out.
 */
function gridScreenful(grid: HTMLElement): number {
  const { left, right, top } = grid.getBoundingClientRect();
  if (right <= left) return screenful();
  const columns = Math.max(1, Math.floor((right - left + kCardGap) / kCardRoom.width));
  const rows = Math.max(1, Math.ceil((window.innerHeight - Math.max(0, top)) / kCardRoom.height));
  return columns * rows;
}
const firstCards = (items: HomeItem[], n: number) => (n >= items.length ? items : items.slice(0, Math.max(0, n)));

/** Marks for the library's benchmark: the calls' start and end, the grid in the page and drawn, a keystroke. */
function mark(name: string) {
  performance.mark(name);
}

function GroupHeader(props: { id: string; label: string; items: HomeItem[]; online: boolean }) {
  const { t } = useTranslation();
  const counts = groupCounts(props.items);
  return (
    <div className="flex items-baseline gap-3">
      <h2 className="font-display text-2xl">{props.label}</h2>
      <span data-testid={`${props.id}-counts`} className="text-sm text-text-secondary">
        {props.online && (
          <span data-testid="count-server">
            {t('pennoxFooterBar.books', { count: counts.server })}
          </span>
        )}
        {counts.local > 0 && (
          <span data-testid="count-local" className="ml-2 rounded-full bg-secondary px-2 py-0.5 text-xs">
            {counts.local} · {t('bookCard.localOnly')}
          </span>
        )}
      </span>
    </div>
  );
}

function Placeholders() {
  return (
    <div id="library-loading" aria-busy="true" className="flex flex-wrap gap-4">
      {Array.from({ length: 6 }, (_, i) => (
        <div key={i} className="flex w-44 flex-col gap-2 p-2">
          <div className="aspect-[3/4] w-full animate-pulse rounded-lg bg-secondary" />
          <div className="h-4 w-3/4 animate-pulse rounded bg-secondary" />
          <div className="h-3 w-1/2 animate-pulse rounded bg-secondary" />
        </div>
      ))}
    </div>
  );
}

function AddTile({ onClick }: { onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      id="add-work"
      data-guide="add-work"
      onClick={onClick}
      className="flex w-44 flex-col gap-2 rounded-xl p-2 text-text-secondary transition hover:text-primary"
    >
      <span className="flex aspect-[3/4] w-full items-center justify-center rounded-lg border-2 border-dashed border-gray-dark transition hover:border-primary">
        <Plus size={40} strokeWidth={1.5} />
      </span>
      <span className="px-1 text-left font-display text-base">{t('bookList.addBook')}</span>
    </button>
  );
}

/** What a keystroke in the search redraws: the search, the group headers and the grid, not the screen. */
const LibraryGrid = memo(function LibraryGrid(props: {
  library: Library | null;
  groups: LibraryGroups | null;
  online: boolean;
  offline: boolean;
  userName: string;
  labels: CardLabels;
  syncAction: BadgeAction;
  onOpen: (book: HomeBook) => void;
  onDelete: (book: HomeBook) => void;
  onOpenSeries: (series: HomeSeries) => void;
  onAdd: () => void;
}) {
  const { t } = useTranslation();
  const { library, groups } = props;
  const [search, setSearch] = useState('');
  const shown = useMemo(() => groups && searchLibrary(groups, search), [groups, search]);
  // A keystroke's grid is in the page (the benchmark's split of the search into ours and drawing).
  useLayoutEffect(() => mark('search-committed'), [search]);

  // The grid of a finished load is in the page, then drawn: the benchmark's end marks.
  useLayoutEffect(() => {
    if (library) mark('library-committed');
  }, [library]);
  // The first screenful of cards comes with the load; the rest follows once that frame is drawn, so
  // that the library is painted without waiting for every card (not as a transition: the list
  // changes of a start would keep restarting it). A search shows every card at once. Asked for in
  // the commit itself: from a later effect it would wait for the frame after the one that draws
  // the grid.
  const [allCards, setAllCards] = useState(false);
  const [firstShown] = useState(screenful);
  // Read in a frame, where the engine lays the page out anyway, never in a keystroke's commit.
  const searchScreenful = useRef(firstShown);
  const cardsBoxRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let frame = 0;
    const measure = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        if (cardsBoxRef.current) searchScreenful.current = gridScreenful(cardsBoxRef.current);
      });
    };
    window.addEventListener('resize', measure);
    return () => {
      window.removeEventListener('resize', measure);
      cancelAnimationFrame(frame);
    };
  }, []);
  useLayoutEffect(() => {
    if (!library) return;
    let rest: ReturnType<typeof setTimeout> | undefined;
    const id = requestAnimationFrame(() => {
      mark('library-drawn');
      if (cardsBoxRef.current) searchScreenful.current = gridScreenful(cardsBoxRef.current);
      rest = setTimeout(() => {
        mark('library-painted');
        firstScreenDrawn();
        setAllCards(true);
      }, 0);
    });
    return () => {
      cancelAnimationFrame(id);
      clearTimeout(rest);
    };
  }, [library]);
  const everyCard = allCards || search.trim() !== '';
  useLayoutEffect(() => {
    if (everyCard) mark('library-complete');
  }, [everyCard]);

  // The cards do not depend on the search: a keystroke leaves them to React as they are and only
  // hides those that leave and shows those that come back (below), as a plain filter would.
  const { onOpen, onDelete, onOpenSeries, syncAction, labels, offline } = props;
  const cards = useMemo(() => {
    if (!groups) return null;
    const card = (item: HomeItem) =>
      item.type === 'series' ? (
        <SeriesCard key={`s-${item.series.id}`} series={item.series} onOpen={onOpenSeries} />
      ) : (
        <BookCard key={item.book.bookId} book={item.book} onOpen={onOpen} onDelete={onDelete} syncAction={syncAction} labels={labels} offline={offline} />
      );
    return {
      inProgress: firstCards(groups.inProgress, everyCard ? Infinity : firstShown).map(card),
      published: firstCards(groups.published, everyCard ? Infinity : firstShown - groups.inProgress.length).map(card),
    };
  }, [groups, everyCard, firstShown, onOpen, onDelete, onOpenSeries, syncAction, labels, offline]);
  const gridRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const grid = gridRef.current;
    if (!grid || !shown) return;
    const matching = new Set<string>();
    for (const item of [...shown.inProgress, ...shown.published]) matching.add(item.type === 'book' ? `b${item.book.bookId}` : `s${item.series.id}`);
    const all = [...grid.querySelectorAll<HTMLElement>('[data-testid="book-card"], [data-testid="series-card"]')];
    // The first-book tour points at the first book card on screen.
    let guided = false;
    let shownSoFar = 0;
    let at = 0;
    const apply = (until: number) => {
      for (; at < all.length && shownSoFar < until; at++) {
        const card = all[at];
        const book = card.dataset.bookId;
        const hide = !matching.has(book === undefined ? `s${card.dataset.seriesId}` : `b${book}`);
        if (card.hidden !== hide) card.hidden = hide;
        if (!hide) shownSoFar++;
        if (book === undefined) continue;
        const guide: boolean = !guided && !hide;
        guided ||= guide;
        if ((card.dataset.guide === 'book-card') !== guide) {
          if (guide) card.dataset.guide = 'book-card';
          else delete card.dataset.guide;
          const remove = card.querySelector<HTMLElement>('[data-testid="delete-book"]');
          if (remove && guide) remove.dataset.guide = 'bottom-book-card';
          else if (remove) delete remove.dataset.guide;
        }
      }
    };
    // The cards of the first screenful are right in the frame of the keystroke; the engine's style
    // and layout of the cards below it (most of the cost of a keystroke) wait for that frame.
    apply(searchScreenful.current);
    if (at === all.length) return;
    let rest: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      rest = setTimeout(() => apply(Infinity), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(rest);
    };
  }, [shown, cards]);

  return (
    <>
      <div className="flex flex-wrap items-center justify-between gap-4">
        <div>
          <p id="welcome" className="text-sm text-text-secondary">
            {t('homePage.guide.welcome', { name: props.userName })}
          </p>
          <h1 data-guide="library" className="font-display text-3xl">
            {t('bookList.library')}
          </h1>
          {props.online && <p className="text-sm text-text-secondary">{t('bookList.booksAreMirrors')}</p>}
        </div>
        <label data-guide="search-bar" className="flex w-80 items-center gap-2 rounded-full border border-gray-dark bg-secondary px-4 py-2 focus-within:border-primary">
          <Search size={16} className="text-text-secondary" />
          <input
            id="library-search"
            type="search"
            value={search}
            onChange={(e) => {
              mark('search-input');
              setSearch(e.target.value);
            }}
            placeholder={t('searchBook.placeholder')}
            // Named in words: the engine adds its clear button's English name to a search field's own.
            aria-label={t('searchBook.placeholder')}
            className="flex-1 bg-transparent text-sm text-text-primary placeholder:text-text-dimmed focus:outline-none"
          />
        </label>
      </div>

      {!groups && <Placeholders />}
      {groups && !shown && (
        <div id="library-welcome" className="flex flex-1 flex-col items-center justify-center gap-3 py-16 text-center">
          <p className="font-display text-3xl">{t('bookList.welcomeWritingWorkshop')}</p>
          <p className="text-text-secondary">{t('bookList.whitePageText')}</p>
        </div>
      )}
      {groups && (
        <div id="library" ref={gridRef} hidden={!shown} data-books={library?.books.length ?? 0} className="flex flex-col gap-8">
          <section id="group-in-progress" className="flex flex-col gap-3">
            <GroupHeader id="in-progress" label={t('bookList.inProgress')} items={shown?.inProgress ?? []} online={props.online} />
            <div ref={cardsBoxRef} className="flex flex-wrap gap-4">
              {search.trim() === '' && <AddTile onClick={props.onAdd} />}
              {cards?.inProgress}
            </div>
          </section>
          {groups.published.length > 0 && (
            <section id="group-published" hidden={!shown || shown.published.length === 0} className="flex flex-col gap-3">
              <GroupHeader id="published" label={t('bookList.published')} items={shown?.published ?? []} online={props.online} />
              <div className="flex flex-wrap gap-4">{cards?.published}</div>
            </section>
          )}
        </div>
      )}
    </>
  );
});

export function HomeScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { session } = useSession();
  const { offlineMode } = useOfflineMode();
  const { showError } = useAlerts();
  const { setBook } = useFrameSetters();
  const { openBook } = useBookData();
  const data = useLibraryData();
  const lists = useSyncLists();
  const syncAction = useBookSyncAction();
  const [library, setLibrary] = useState<Library | null>(null);
  const [deleting, setDeleting] = useState<{ book: HomeBook; sides: BookSides } | null>(null);
  const [adding, setAdding] = useState(false);
  const [writingStory, setWritingStory] = useState(false);
  const [seriesId, setSeriesId] = useState<string | null>(null);
  const [tourClosed, setTourClosed] = useState(false);
  const [settingsOf, setSettingsOf] = useState<HomeSeries | null>(null);
  const online = !offlineMode.isOffline;

  // Loads when the screen opens, when the store's state, the connection or the token changes, and
  // when a dialog of the library closes; only the latest load is shown, merged into the previous
  // library so that unchanged cards keep their identity.
  const latestLoad = useRef(0);
  const { load } = data;
  const loadRef = useRef(load);
  loadRef.current = load;
  const reload = useCallback(() => {
    const n = ++latestLoad.current;
    mark('library-load-start');
    loadRef
      .current()
      .then((next) => {
        if (n !== latestLoad.current) return;
        mark('library-load-end');
        if (next.serviceFailure !== undefined) showError(messageOf(next.serviceFailure) || t('bookList.errorBooksFetch'));
        // Drawn in the task the lists arrive in: a start's lists are often in before the screen's
        // first frame, which then shows the library rather than its placeholders.
        flushSync(() =>
          setLibrary((previous) => {
            if (!previous) return { books: next.books, series: next.series };
            const books = keepUnchanged(previous.books, next.books, (b) => b.bookId, sameFields);
            const series = keepUnchanged(previous.series, next.series, (s) => s.id, sameFields);
            return books === previous.books && series === previous.series ? previous : { books, series };
          }),
        );
      })
      .catch((e) => {
        if (n === latestLoad.current) showError(messageOf(e) || t('bookList.errorBooksFetch'));
        setLibrary((l) => l ?? { books: [], series: [] });
      });
  }, [showError, t]);
  // In the commit, so that the calls are out before the screen's first frame is painted.
  useLayoutEffect(reload, [reload, offlineMode.isDatabaseInitialized, offlineMode.isOffline, session.accessToken]);

  // A synchronisation list change loads again only when the lists no longer name what is shown (a
  // book or series made, deleted or renamed elsewhere, a book sent to the other side); the
  // badges follow the lists by themselves. Online the lists are read only once refreshed.
  const libraryRef = useRef(library);
  libraryRef.current = library;
  const { serverSyncedBooks, localSyncedBooks, serverSyncedSeries, localSyncedSeries, isReady } = lists;
  const listsSeen = useRef(false);
  useEffect(() => {
    if (!listsSeen.current) {
      listsSeen.current = true;
      return;
    }
    const shown = libraryRef.current;
    const offline = offlineMode.isOffline;
    if (!shown || (!offline && !isReady)) return;
    const current = { serverBooks: serverSyncedBooks, localBooks: localSyncedBooks, serverSeries: serverSyncedSeries, localSeries: localSyncedSeries };
    if (!listsAgree(shown.books, shown.series, current, offline)) reload();
    // The library itself is left out: a load that still differs from the lists is not repeated.
  }, [serverSyncedBooks, localSyncedBooks, serverSyncedSeries, localSyncedSeries, isReady]);

  const groups = useMemo(() => library && groupLibrary(library.books, library.series), [library]);
  const labels = useCardLabels();

  const open = useCallback(
    async (book: HomeBook) => {
      try {
        const current = await openBook(book.bookId);
        if (!current) {
          showError(t('bookList.errorBookDetails'));
          return;
        }
        setBook(current);
        navigate(`/book/${book.bookId}`);
      } catch (e) {
        showError(e instanceof LocalStoreClosedError ? t('bookList.errorBookDetails') : messageOf(e) || t('bookList.errorBookDetails'));
      }
    },
    [openBook, setBook, navigate, showError, t],
  );
  // Read when used, so that the cards' callbacks stay the same across list changes.
  const dataRef = useRef(data);
  dataRef.current = data;
  const askDelete = useCallback((book: HomeBook) => setDeleting({ book, sides: dataRef.current.deletionSides(book.bookId) }), []);
  const confirmDelete = async () => {
    if (!deleting) return;
    try {
      await data.deleteBook(deleting.book.bookId);
      setDeleting(null);
      reload();
    } catch (e) {
      showError(messageOf(e) || t('bookList.deleteError'));
    }
  };
  const openSeries = useCallback((s: HomeSeries) => setSeriesId(s.id), []);
  const onAdd = useCallback(() => setAdding(true), []);

  const libraryEmpty = !library || library.books.length === 0;
  const tourDue = useFirstBookTourDue(libraryEmpty);
  const openedSeries = seriesId && groups ? [...groups.inProgress, ...groups.published].find((i) => i.type === 'series' && i.series.id === seriesId) : undefined;
  return (
    <div id="home-screen" className="flex min-h-0 flex-1 flex-col gap-6 overflow-y-auto px-8 py-6">
      <LibraryGrid
        library={library}
        groups={groups}
        online={online}
        offline={offlineMode.isOffline}
        userName={session.user?.username ?? ''}
        labels={labels}
        syncAction={syncAction}
        onOpen={open}
        onDelete={askDelete}
        onOpenSeries={openSeries}
        onAdd={onAdd}
      />

      <LazyBoundary>
        {deleting && <DeleteBookDialog title={deleting.book.title} sides={deleting.sides} onConfirm={confirmDelete} onClose={() => setDeleting(null)} />}
        {adding && (
          <AddWorkDialog
            onClose={() => {
              setAdding(false);
              reload();
            }}
            // The generator is the service's: offline it is not offered.
            onShortStory={
              online
                ? () => {
                    setAdding(false);
                    setWritingStory(true);
                  }
                : undefined
            }
          />
        )}
        {writingStory && (
          <ShortStoryGenerator
            onClose={() => {
              setWritingStory(false);
              reload();
            }}
          />
        )}
        {openedSeries?.type === 'series' && (
          <SeriesView
            series={openedSeries.series}
            onClose={() => setSeriesId(null)}
            onOpenBook={(b) => void open(b)}
            onDeleteBook={askDelete}
            onSettings={() => {
              setSettingsOf(openedSeries.series);
              setSeriesId(null);
            }}
            syncAction={syncAction}
          />
        )}
        {settingsOf && (
          <SeriesSettingsDialog
            seriesId={settingsOf.id}
            name={settingsOf.name}
            onClose={() => {
              setSettingsOf(null);
              reload();
            }}
          />
        )}
        {tourDue && !tourClosed && !adding && !writingStory && !deleting && !settingsOf && <FirstBookTour onClose={() => setTourClosed(true)} />}
      </LazyBoundary>
    </div>
  );
}
