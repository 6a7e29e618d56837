// A series opened from its card: the cards of its books, and the way to the series settings.
import { Settings } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { BookCard, useCardLabels, type BadgeAction } from './BookCard';
import { useOfflineMode } from '../session/OfflineMode';
import { HomeDialog } from './HomeDialog';
import type { HomeBook, HomeSeries } from './library';

export function SeriesView(props: {
  series: HomeSeries;
  onClose: () => void;
  onOpenBook: (book: HomeBook) => void;
  onDeleteBook: (book: HomeBook) => void;
  onSettings: (seriesId: string) => void;
  syncAction: BadgeAction;
}) {
  const { t } = useTranslation();
  const labels = useCardLabels();
  const { offlineMode } = useOfflineMode();
  const { series } = props;
  return (
    <HomeDialog id="series-view" title={series.name} onClose={props.onClose} width="w-[52rem]">
      <div className="flex items-center justify-between">
        <p className="text-sm text-text-secondary">
          {t('seriesCard.books', { count: series.books.length })}
        </p>
        <button
          type="button"
          id="series-settings"
          onClick={() => props.onSettings(series.id)}
          className="flex items-center gap-2 rounded-lg border border-gray-dark px-3 py-1.5 text-sm text-text-secondary hover:border-primary hover:text-text-primary"
        >
          <Settings size={16} />
          {t('bookList.seriesSettings')}
        </button>
      </div>
      {series.books.length === 0 ? (
        <p className="py-8 text-center text-text-secondary">{t('bookList.emptySeries')}</p>
      ) : (
        <div className="flex flex-wrap gap-3">
          {series.books.map((book) => (
            <BookCard key={book.bookId} book={book} onOpen={props.onOpenBook} onDelete={props.onDeleteBook} syncAction={props.syncAction} labels={labels} offline={offlineMode.isOffline} showPublished />
          ))}
        </div>
      )}
    </HomeDialog>
  );
}
