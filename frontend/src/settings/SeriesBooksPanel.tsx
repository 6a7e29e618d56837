// The books of a series in their order: add one, remove one, move one up or down. The list changes
// only once the change is accepted, and stays numbered 1..n.
import { ArrowDown, ArrowUp, BookOpen, X } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { isFailure, seriesPathIsLocal } from '../data/path';
import { useSeriesSettingsData } from '../data/seriesSettings';
import { useOfflineMode } from '../session/OfflineMode';
import { useSyncLists } from '../sync/SyncContext';
import { appendSeriesBook, booksOrder, byOrder, moveSeriesBook, removeSeriesBook, type SeriesBook } from './seriesBookOrder';
import { useSettingsOwner, useSettingsSave } from './settingsFrame';
import { buttonClass, inputClass, quietButtonClass, useFailure } from './ui';

export function SeriesBooksPanel() {
  const owner = useSettingsOwner();
  return owner?.kind === 'series' ? <SeriesBooks seriesId={owner.seriesId} /> : null;
}

function SeriesBooks({ seriesId }: { seriesId: string }) {
  const { t } = useTranslation();
  const { showError, showSuccess } = useAlerts();
  const fail = useFailure();
  const data = useSeriesSettingsData(seriesId);
  const lists = useSyncLists();
  const { isCurrentlyOffline } = useOfflineMode();
  const [books, setBooks] = useState<SeriesBook[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [choice, setChoice] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    data
      .getBooks()
      .then((list) => live && setBooks(byOrder(list ?? [])))
      .catch((e) => live && fail(e, 'seriesBooks.error.unknown'))
      .finally(() => live && setLoaded(true));
    return () => {
      live = false;
    };
  }, [seriesId]);

  useSettingsSave(async () => showSuccess(t('seriesBooks.success.saved')));

  // The books a series may take: those of the side its operations go to, not already in it.
  const candidates = useMemo(() => {
    const local = seriesPathIsLocal(isCurrentlyOffline(), seriesId, lists);
    const inSeries = new Set(books.map((b) => b.bookId));
    return (local ? lists.localSyncedBooks : lists.serverSyncedBooks).filter((b) => !inSeries.has(b.id));
  }, [books, lists, seriesId, isCurrentlyOffline]);

  /** Shows `next` once `attempt` is accepted; answers whether it was. */
  const change = async (attempt: () => Promise<boolean>, next: SeriesBook[]): Promise<boolean> => {
    setBusy(true);
    try {
      if (isFailure(await attempt())) {
        fail(null, 'seriesBooks.error.unknown');
        return false;
      }
      setBooks(next);
      void lists.refresh();
      return true;
    } catch (e) {
      fail(e, 'seriesBooks.error.unknown');
      return false;
    } finally {
      setBusy(false);
    }
  };

  const add = () => {
    const book = candidates.find((b) => b.id === choice);
    if (!book) {
      showError(t('seriesBooks.error.selectBook'));
      return;
    }
    setChoice('');
    void change(() => data.addBook(book.id), appendSeriesBook(books, { bookId: book.id, title: book.title }));
  };

  // The store keeps the other books' old orders when one leaves: the new numbering 1..n is sent
  // after it, so that what is stored is what the list shows.
  const remove = async (bookId: string) => {
    const next = removeSeriesBook(books, bookId);
    if ((await change(() => data.removeBook(bookId), next)) && next.length > 0) await change(() => data.reorder(booksOrder(next)), next);
  };

  const move = (index: number, direction: -1 | 1) => {
    const next = moveSeriesBook(books, index, direction);
    if (next) void change(() => data.reorder(booksOrder(next)), next);
  };

  return (
    <div className="flex max-w-3xl flex-col gap-6 p-6" data-loaded={String(loaded)} data-testid="series-books">
      <div className="flex flex-col gap-2">
        <label htmlFor="series-add-book" className="text-sm font-medium text-text-secondary">
          {t('seriesBooks.addBook')}
        </label>
        <div className="flex gap-2">
          <select id="series-add-book" className={inputClass} value={choice} onChange={(e) => setChoice(e.target.value)}>
            <option value="">{t('seriesBooks.selectBookPlaceholder')}</option>
            {candidates.map((b) => (
              <option key={b.id} value={b.id}>
                {b.title}
              </option>
            ))}
          </select>
          <button type="button" id="series-add-book-button" className={buttonClass} disabled={busy} onClick={add}>
            {t('seriesBooks.add')}
          </button>
        </div>
      </div>
      <div className="flex flex-col gap-2">
        <h4 className="text-sm font-medium text-text-secondary">{t('seriesBooks.booksInSeries')}</h4>
        {books.length === 0 ? (
          <p className="text-sm text-text-dimmed">{t('seriesBooks.noBooks')}</p>
        ) : (
          <ol className="flex flex-col gap-2">
            {books.map((b, i) => (
              <li key={b.bookId} data-book={b.bookId} className="flex items-center gap-3 rounded-xl bg-secondary px-3 py-2">
                <span className="w-6 text-right font-mono text-sm text-text-dimmed">{b.order}</span>
                {b.coverImage ? (
                  <img src={b.coverImage.startsWith('data:') ? b.coverImage : `data:image/jpeg;base64,${b.coverImage}`} alt="" className="h-10 w-7 rounded object-cover" />
                ) : (
                  <BookOpen size={20} className="text-text-dimmed" />
                )}
                <span className="flex-1 truncate">{b.title}</span>
                <button type="button" data-action="up" aria-label={t('seriesBooks.moveUp')} title={t('seriesBooks.moveUp')} className={quietButtonClass} disabled={busy || i === 0} onClick={() => move(i, -1)}>
                  <ArrowUp size={16} />
                </button>
                <button type="button" data-action="down" aria-label={t('seriesBooks.moveDown')} title={t('seriesBooks.moveDown')} className={quietButtonClass} disabled={busy || i === books.length - 1} onClick={() => move(i, 1)}>
                  <ArrowDown size={16} />
                </button>
                <button
                  type="button"
                  data-action="remove"
                  aria-label={t('seriesBooks.removeBook')}
                  title={t('seriesBooks.removeBook')}
                  className={quietButtonClass}
                  disabled={busy}
                  onClick={() => void remove(b.bookId)}
                >
                  <X size={16} />
                </button>
              </li>
            ))}
          </ol>
        )}
      </div>
    </div>
  );
}
