// One book of the library: its cover (or initial), title and subtitle, the synchronisation badge
// with its action, the delete button on hover, and the published mark inside a series.
import { Loader2 } from 'lucide-react';
import { memo, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useBookSyncStatus, type BookSyncStatus } from '../sync/SyncContext';
import { CardIcon } from './cardIcons';
import type { HomeBook } from './library';

/** Runs the transfer a badge offers; resolves to whether it succeeded. Null: no transfer is offered yet. */
export type BadgeAction = ((bookId: string, status: BookSyncStatus) => Promise<boolean>) | null;

const kBadge = {
  synced: { key: 'bookCard.synced', icon: 'cloudCheck', tone: 'text-primary' },
  'local-only': { key: 'bookCard.localOnly', icon: 'hardDrive', tone: 'text-accent-orange' },
  'server-only': { key: 'bookCard.serverOnly', icon: 'server', tone: 'text-accent-blue' },
  'to-sync-from-server': { key: 'bookCard.toSyncFromServer', icon: 'cloudDownload', tone: 'text-accent-purple' },
  'to-sync-to-server': { key: 'bookCard.toSyncToServer', icon: 'cloudUpload', tone: 'text-accent-purple' },
} as const;

/** The texts of the cards, looked up once for the whole grid rather than by every card. */
export interface CardLabels {
  badge: Record<BookSyncStatus, string>;
  noCover: string;
  noSubtitle: string;
  published: string;
  delete: string;
}

export function useCardLabels(): CardLabels {
  const { t } = useTranslation();
  return useMemo(
    () => ({
      badge: Object.fromEntries(Object.entries(kBadge).map(([status, b]) => [status, t(b.key)])) as Record<BookSyncStatus, string>,
      noCover: t('bookCard.noCoverAlt'),
      noSubtitle: t('bookCard.subtitlePlaceholder'),
      published: t('bookCard.published'),
      delete: t('bookList.deleteTitle'),
    }),
    [t],
  );
}

// The cards' shadows are plain fills a pixel or two below what they shade, never a box-shadow: on
// the processor the engine draws every box-shadow, blurred or not, through an offscreen image
// filter, and a keystroke in the search repaints every card that moves. Behind the badge, its
// shadow, then its translucent round; the cover's shadow lies under the cover, which is opaque.
const kBadgeBack =
  'before:absolute before:inset-x-0 before:top-px before:-bottom-px before:-z-10 before:rounded-full before:bg-black/10 after:absolute after:inset-0 after:-z-10 after:rounded-full';
const kCoverShadow =
  'before:absolute before:inset-x-0 before:top-px before:-bottom-px before:-z-10 before:rounded-lg before:bg-black/10 after:absolute after:inset-x-px after:top-[3px] after:-bottom-[3px] after:-z-10 after:rounded-lg after:bg-black/5';

// The delete button fades in on hover as before, but at rest it is also scaled to nothing, which the
// engine does not paint at all (a transparent button still costs an offscreen layer per card),
// while it stays in the page for the keyboard and screen readers. It grows at once when shown and
// shrinks only once it has faded out. A tour lighting it shows it as hover does.
const kHoverOnly =
  'scale-0 opacity-0 [transition:opacity_150ms_cubic-bezier(0.4,0,0.2,1),scale_0s_150ms] group-hover:scale-100 group-hover:opacity-100 group-hover:[transition:opacity_150ms_cubic-bezier(0.4,0,0.2,1),scale_0s] focus-visible:scale-100 focus-visible:opacity-100 focus-visible:[transition:opacity_150ms_cubic-bezier(0.4,0,0.2,1),scale_0s] data-tour-lit:scale-100 data-tour-lit:opacity-100 data-tour-lit:[transition:none]';

// Its own memo: a card redrawn by the search leaves its badge as it was.
const SyncBadge = memo(function SyncBadge(props: { bookId: string; action: BadgeAction; offline: boolean; labels: CardLabels }) {
  const status = useBookSyncStatus(props.bookId);
  const [running, setRunning] = useState(false);
  // After a transfer that succeeded the badge says "synced" until the status it is given changes.
  const [doneFrom, setDoneFrom] = useState<BookSyncStatus | null>(null);
  useEffect(() => setDoneFrom((d) => (d === status ? d : null)), [status]);
  const shown: BookSyncStatus = doneFrom === status ? 'synced' : status;
  const { icon, tone } = kBadge[shown];
  const label = props.labels.badge[shown];
  const disabled = props.offline || shown === 'synced' || running || props.action === null;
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
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={(e) => {
        e.stopPropagation();
        void run();
      }}
      className={`absolute right-2 top-2 isolate rounded-full p-1.5 ${tone} ${kBadgeBack} after:bg-darkest-background/80 enabled:hover:after:bg-darkest-background`}
    >
      {running ? <Loader2 size={16} className="animate-spin" /> : <CardIcon name={icon} size={16} />}
    </button>
  );
});

type CardProps = {
  book: HomeBook;
  onOpen: (book: HomeBook) => void;
  onDelete?: (book: HomeBook) => void;
  syncAction: BadgeAction;
  labels: CardLabels;
  offline: boolean;
  showPublished?: boolean;
};

// The card's inside, its own memo: a card redrawn for its book alone leaves it as it was. The
// initial is the cover's own text and the two lines are the card's own children: fewer elements
// to style and lay out per card, drawn the same. Nothing inside the cover reaches its corners, so
// it clips nothing (a rounded clip is dear to paint): the image rounds its own corners.
const CardBody = memo(function CardBody(props: Omit<CardProps, 'onOpen'>) {
  const { book, labels } = props;
  const cover = book.coverImage !== '';
  return (
    <>
      <div
        aria-label={cover ? undefined : labels.noCover}
        className={`relative aspect-[3/4] w-full rounded-lg bg-gradient-to-br from-surface-gradient-light to-surface-gradient-dark ${kCoverShadow}${
          cover ? '' : ' flex items-center justify-center font-display text-6xl text-text-secondary'
        }`}
      >
        {cover ? <img src={book.coverImage} alt={book.title} className="h-full w-full rounded-lg object-cover" loading="lazy" decoding="async" /> : book.title.charAt(0).toUpperCase()}
        <SyncBadge bookId={book.bookId} action={props.syncAction} offline={props.offline} labels={labels} />
        {props.showPublished && book.isPublished && (
          <span className="absolute left-2 top-2 rounded-full bg-primary px-2 py-0.5 font-lora text-xs text-white">{labels.published}</span>
        )}
        {props.onDelete && (
          <button
            type="button"
            data-testid="delete-book"
            aria-label={labels.delete}
            title={labels.delete}
            onClick={(e) => {
              e.stopPropagation();
              props.onDelete?.(book);
            }}
            className={`absolute bottom-2 right-2 rounded-full bg-darkest-background/80 p-1.5 text-error shadow ${kHoverOnly}`}
          >
            <CardIcon name="trash" size={16} />
          </button>
        )}
      </div>
      <p className="mt-2 truncate px-1 font-display text-base" title={book.title}>
        {book.title}
      </p>
      <p className="truncate px-1 text-xs text-text-secondary">{book.subTitle || labels.noSubtitle}</p>
    </>
  );
});

// A card off screen is not laid out: it holds the size of its inside as drawn (the cover of 160 by
// 213⅓ and the two lines), so that it keeps its place when the engine starts or stops skipping it
// and the rows below do not move. A series card has the same inside.
export const BookCard = memo(function BookCard(props: CardProps) {
  const { book, onOpen, ...body } = props;
  return (
    <div
      data-testid="book-card"
      data-book-id={book.bookId}
      data-local={String(book.localBook)}
      role="button"
      tabIndex={0}
      onClick={() => onOpen(book)}
      onKeyDown={(e) => e.key === 'Enter' && onOpen(book)}
      className="group relative isolate flex w-44 cursor-pointer flex-col rounded-xl p-2 text-left outline-none transition [contain-intrinsic-size:160px_261.33px] [content-visibility:auto] hover:bg-secondary/60 focus-visible:ring-2 focus-visible:ring-primary"
    >
      <CardBody book={book} {...body} />
    </div>
  );
});
