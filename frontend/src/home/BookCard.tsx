// One book of the library: its cover (or initial), title and subtitle, the synchronisation badge
// with its action, the delete button on hover, and the published mark inside a series.
import { CloudCheck, CloudDownload, CloudUpload, HardDrive, Loader2, Server, Trash2 } from 'lucide-react';
import { memo, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useOfflineMode } from '../session/OfflineMode';
import { useBookSyncStatus, type BookSyncStatus } from '../sync/SyncContext';
import type { HomeBook } from './library';

/** Runs the transfer a badge offers; resolves to whether it succeeded. Null: no transfer is offered yet. */
export type BadgeAction = ((bookId: string, status: BookSyncStatus) => Promise<boolean>) | null;

const kBadge = {
  synced: { key: 'bookCard.synced', Icon: CloudCheck, tone: 'text-primary' },
  'local-only': { key: 'bookCard.localOnly', Icon: HardDrive, tone: 'text-accent-orange' },
  'server-only': { key: 'bookCard.serverOnly', Icon: Server, tone: 'text-accent-blue' },
  'to-sync-from-server': { key: 'bookCard.toSyncFromServer', Icon: CloudDownload, tone: 'text-accent-purple' },
  'to-sync-to-server': { key: 'bookCard.toSyncToServer', Icon: CloudUpload, tone: 'text-accent-purple' },
} as const;

function SyncBadge(props: { bookId: string; action: BadgeAction }) {
  const { t } = useTranslation();
  const status = useBookSyncStatus(props.bookId);
  const { offlineMode } = useOfflineMode();
  const [running, setRunning] = useState(false);
  // After a transfer that succeeded the badge says "synced" until the status it is given changes.
  const [doneFrom, setDoneFrom] = useState<BookSyncStatus | null>(null);
  useEffect(() => setDoneFrom((d) => (d === status ? d : null)), [status]);
  const shown: BookSyncStatus = doneFrom === status ? 'synced' : status;
  const { key, Icon, tone } = kBadge[shown];
  const disabled = offlineMode.isOffline || shown === 'synced' || running || props.action === null;
  const run = async () => {
    if (disabled || !props.action) return;
    setRunning(true);
    try {
      if (await props.action(props.bookId, status)) setDoneFrom(status);
    } finally {
      setRunning(false);
    }
  };
  return (
    <button
      type="button"
      data-testid="sync-badge"
      data-status={shown}
      title={t(key)}
      aria-label={t(key)}
      disabled={disabled}
      onClick={(e) => {
        e.stopPropagation();
        void run();
      }}
      className={`absolute right-2 top-2 rounded-full bg-darkest-background/80 p-1.5 shadow ${tone} enabled:hover:bg-darkest-background`}
    >
      {running ? <Loader2 size={16} className="animate-spin" /> : <Icon size={16} />}
    </button>
  );
}

export const BookCard = memo(function BookCard(props: {
  book: HomeBook;
  onOpen: (book: HomeBook) => void;
  onDelete?: (book: HomeBook) => void;
  syncAction: BadgeAction;
  showPublished?: boolean;
  /** The first card of the library carries the first-book tour's anchors. */
  guide?: boolean;
}) {
  const { t } = useTranslation();
  const { book } = props;
  return (
    <div
      data-testid="book-card"
      data-book-id={book.bookId}
      data-local={String(book.localBook)}
      data-guide={props.guide ? 'book-card' : undefined}
      role="button"
      tabIndex={0}
      onClick={() => props.onOpen(book)}
      onKeyDown={(e) => e.key === 'Enter' && props.onOpen(book)}
      className="group relative flex w-44 cursor-pointer flex-col gap-2 rounded-xl p-2 text-left outline-none transition hover:bg-secondary/60 focus-visible:ring-2 focus-visible:ring-primary"
    >
      <div className="relative aspect-[3/4] w-full overflow-hidden rounded-lg bg-gradient-to-br from-surface-gradient-light to-surface-gradient-dark shadow-md">
        {book.coverImage ? (
          <img src={book.coverImage} alt={book.title} className="h-full w-full object-cover" loading="lazy" decoding="async" />
        ) : (
          <div aria-label={t('bookCard.noCoverAlt')} className="flex h-full w-full items-center justify-center font-display text-6xl text-text-secondary">
            {book.title.charAt(0).toUpperCase()}
          </div>
        )}
        <SyncBadge bookId={book.bookId} action={props.syncAction} />
        {props.showPublished && book.isPublished && (
          <span className="absolute left-2 top-2 rounded-full bg-primary px-2 py-0.5 text-xs text-white">{t('bookCard.published')}</span>
        )}
        {props.onDelete && (
          <button
            type="button"
            data-testid="delete-book"
            data-guide={props.guide ? 'bottom-book-card' : undefined}
            aria-label={t('bookList.deleteTitle')}
            title={t('bookList.deleteTitle')}
            onClick={(e) => {
              e.stopPropagation();
              props.onDelete?.(book);
            }}
            className="absolute bottom-2 right-2 rounded-full bg-darkest-background/80 p-1.5 text-error opacity-0 shadow transition group-hover:opacity-100 focus-visible:opacity-100"
          >
            <Trash2 size={16} />
          </button>
        )}
      </div>
      <div className="min-w-0 px-1">
        <p className="truncate font-display text-base" title={book.title}>
          {book.title}
        </p>
        <p className="truncate text-xs text-text-secondary">{book.subTitle || t('bookCard.subtitlePlaceholder')}</p>
      </div>
    </div>
  );
});
