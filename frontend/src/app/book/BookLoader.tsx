// The book routes' loader: fills the current book when the route's book is not the open one.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Outlet, useParams } from 'react-router';
import { ApiError } from '../../api/client';
import { LocalStoreClosedError, useBookData, useOpenBookSides } from '../../data/books';
import { useOfflineMode } from '../../session/OfflineMode';
import { useSyncLists } from '../../sync/SyncContext';
import { firstScreenDrawn } from '../../shared/firstScreen';
import { messageOf, useAlerts } from '../../shared/alerts';
import { useCurrentBook, useFrameSetters } from '../../shared/bookContext';
import { BookNotFound } from './BookNotFound';

export function BookLoader() {
  const { t } = useTranslation();
  const { bookId = '' } = useParams();
  const { book, setBook } = useCurrentBook();
  const { setChapter } = useFrameSetters();
  const { openBook } = useBookData();
  useOpenBookSides();
  const { showError } = useAlerts();
  const { isReady } = useSyncLists();
  const { isCurrentlyOffline } = useOfflineMode();
  const loading = useRef('');
  // The book the route names could not be opened: the reason, shown with the way back.
  const [failed, setFailed] = useState<{ bookId: string; message: string } | null>(null);
  const loaded = book?.bookId === bookId;
  // Online, which side holds the book is known from the first refresh's lists: asked before them,
  // a book kept only here would be asked of the service and found missing.
  const sidesKnown = isReady || isCurrentlyOffline();
  // A book opened first (a reload on its address) waits for the start's refresh, which would
  // otherwise wait for a library that is not coming: it goes now.
  useEffect(() => {
    if (!sidesKnown) firstScreenDrawn();
  }, [sidesKnown]);

  useEffect(() => {
    if (loaded || !sidesKnown || loading.current === bookId) return;
    loading.current = bookId;
    void (async () => {
      try {
        const next = await openBook(bookId);
        if (!next) {
          setBook(null);
          setFailed({ bookId, message: '' });
          return;
        }
        setChapter(null);
        setBook(next);
      } catch (e) {
        const message = e instanceof LocalStoreClosedError ? t('bookList.errorBookDetails') : messageOf(e) || t('controllerBar.bookNotFound');
        showError(message);
        setBook(null);
        // The service's "not found" would only repeat the screen's heading: the screen says why.
        setFailed({ bookId, message: e instanceof ApiError && e.statusCode === 404 ? '' : message });
      } finally {
        loading.current = '';
      }
    })();
  }, [bookId, loaded, sidesKnown, openBook, setBook, setChapter, showError, t]);

  if (loaded) return <Outlet />;
  return failed?.bookId === bookId ? <BookNotFound message={failed.message} /> : null;
}
