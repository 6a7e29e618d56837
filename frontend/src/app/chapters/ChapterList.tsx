// The left bar's chapter list of the open book: the sheet apart, the numbered chapters; adding,
// renaming, renumbering and removing them.
import { ChevronDown, ChevronUp, Check, FilePlus2, Pencil, Plus, Trash2, X } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { onCopyKept, useChapterData } from '../../data/chapters';
import { isFailure } from '../../data/path';
import { messageOf, useAlerts } from '../../shared/alerts';
import { useCurrentBook, useCurrentChapter, useFrameSetters } from '../../shared/bookContext';
import { chapterPath } from '../book/BookEntry';
import { readAhead } from '../book/openingRead';
import { useShownChapter } from '../book/shownChapter';
import { kDefaultVersion } from '../book/chapterState';
import { ConfirmDialog } from '../../shared/ConfirmDialog';
import { useFreshState } from '../../shared/freshRead';
import { useRowWindow } from '../../shared/longList';
import { useSendNow } from '../../sync/SyncContext';
import { canAddSheet, dropDuplicateChapters, kSheetOrder, nextChapterOrder, splitChapters, stepOrder, type ChapterEntry } from './chapterRules';

interface Editing {
  chapterId: string;
  title: string;
  chapterOrder: number;
}

const fieldClass = 'min-w-0 flex-1 rounded-lg border border-gray-dark bg-background px-2 py-1 text-sm text-text-primary';
const smallButton = 'flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-text-secondary hover:bg-secondary hover:text-text-primary disabled:opacity-40';
// A row is 32 pixels high with 2 between rows; past kWindowedFrom rows only those in sight are drawn.
const kRowHeight = 34;
const kWindowedFrom = 150;

interface RowActions {
  open(c: ChapterEntry): void;
  edit(c: ChapterEntry): void;
  remove(c: ChapterEntry): void;
}

/** One chapter's row: drawn again only when its entry, its number's place or its mark change. */
const ChapterRow = memo(function ChapterRow({ entry: c, numbered, selected, actions }: { entry: ChapterEntry; numbered: boolean; selected: boolean; actions: RowActions }) {
  const { t } = useTranslation();
  return (
    <li
      data-testid="chapter-item"
      data-chapter-id={c.chapterId}
      data-order={c.chapterOrder}
      aria-current={selected ? 'true' : undefined}
      className={`group relative flex h-8 shrink-0 items-center rounded-lg px-2 text-sm ${selected ? 'bg-primary/20 text-text-primary' : 'text-text-secondary hover:bg-secondary hover:text-text-primary'}`}
    >
      {/* The title has the whole row and its full text on hover; the row's buttons come over its end. */}
      <button type="button" title={c.title} className="flex min-w-0 flex-1 items-center gap-2 text-left" onClick={() => actions.open(c)}>
        {numbered ? <span className="w-6 shrink-0 text-right text-xs tabular-nums text-text-dimmed">{c.chapterOrder}</span> : null}
        <span className="truncate" data-testid="chapter-title">{c.title}</span>
      </button>
      <span className="pointer-events-none absolute inset-y-0 right-1 flex items-center gap-0.5 opacity-0 group-hover:pointer-events-auto group-hover:opacity-100 group-focus-within:pointer-events-auto group-focus-within:opacity-100">
        {numbered ? (
          <button type="button" data-testid="chapter-edit" title={t('common.edit')} className={`${smallButton} bg-secondary`} onClick={() => actions.edit(c)}>
            <Pencil size={14} />
          </button>
        ) : null}
        <button type="button" data-testid="chapter-delete" title={t('common.delete')} className={`${smallButton} bg-secondary`} onClick={() => actions.remove(c)}>
          <Trash2 size={14} />
        </button>
      </span>
    </li>
  );
});

export function ChapterList() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { book } = useCurrentBook();
  const { chapter, setChapter } = useCurrentChapter();
  const data = useChapterData();
  const { showError, showSuccess } = useAlerts();
  // Changes made here go through changeChapters, so that a read under way is read again.
  const [chapters, changeChapters, setChapters, freshChapters] = useFreshState<ChapterEntry[]>([]);
  const [newTitle, setNewTitle] = useState('');
  const [newOrder, setNewOrder] = useState(1);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [removing, setRemoving] = useState<ChapterEntry | null>(null);
  const [sheetAsk, setSheetAsk] = useState(false);
  const [busy, setBusy] = useState(false);
  const list = useRef<HTMLDivElement>(null);
  const bookId = book?.bookId ?? '';
  const { setAsked } = useFrameSetters();
  // The chapter moved to is the one marked, even while it is read (or could not be).
  const selectedId = useShownChapter().chapterId;

  // Read once per book; later changes are applied to the list in place.
  useEffect(() => {
    if (!bookId) return;
    let stale = false;
    freshChapters(() => data.getChapters(bookId))
      .then((answer) => {
        if (stale) return;
        if (!Array.isArray(answer)) throw new Error('');
        setChapters(dropDuplicateChapters(answer));
      })
      .catch((e) => !stale && showError(messageOf(e) || t('pennoxChapterComponent.errorFetchChapters')));
    return () => {
      stale = true;
    };
  }, [bookId, data, freshChapters, showError, t]);

  // A conflict copy kept under a draft is a chapter of this computer the list was read without:
  // it is sent (a list read from the service shows it then) and the list read again.
  const sendNow = useSendNow();
  useEffect(() => {
    if (!bookId) return;
    let stale = false;
    const stop = onCopyKept((id) => {
      if (id !== bookId) return;
      void sendNow()
        .then(() => freshChapters(() => data.getChapters(bookId)))
        .then((answer) => !stale && Array.isArray(answer) && setChapters(dropDuplicateChapters(answer)))
        .catch(() => {});
    });
    return () => {
      stale = true;
      stop();
    };
  }, [bookId, data, freshChapters, sendNow]);

  useEffect(() => setNewOrder(nextChapterOrder(chapters)), [chapters]);

  // The open chapter has its entry: one made elsewhere (the introduction) joins the list, and a
  // renamed one keeps it in step.
  useEffect(() => {
    if (!chapter) return;
    const { chapterId, title, chapterOrder } = chapter;
    changeChapters((list) => {
      const entry = list.find((c) => c.chapterId === chapterId);
      if (!entry) return [{ chapterId, title, chapterOrder }, ...list];
      // Another version of the same chapter changes nothing here, and draws nothing again.
      return entry.title === title ? list : list.map((c) => (c === entry ? { ...c, title } : c));
    });
  }, [chapter, changeChapters]);

  const { sheets, numbered } = useMemo(() => splitChapters(chapters), [chapters]);
  const numberedList = useRef<HTMLUListElement>(null);
  const windowed = numbered.length >= kWindowedFrom;
  const rows = useRowWindow(windowed ? numbered.length : 0, kRowHeight, list, numberedList);
  const shownRows = windowed ? numbered.slice(rows.start, rows.end) : numbered;

  // The rows' buttons call the latest handlers through one object that never changes, so that a
  // row's props change only with its own state.
  const latest = useRef<RowActions>({ open: () => {}, edit: () => {}, remove: () => {} });
  const actions = useMemo<RowActions>(() => ({ open: (c) => latest.current.open(c), edit: (c) => latest.current.edit(c), remove: (c) => latest.current.remove(c) }), []);
  const scrollToRow = rows.scrollTo;
  const scrollToSelected = useCallback(
    (id: string) => {
      const at = windowed ? numbered.findIndex((c) => c.chapterId === id) : -1;
      if (at >= 0) scrollToRow(at);
      else list.current?.querySelector(`[data-chapter-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'center' });
    },
    [windowed, numbered, scrollToRow],
  );
  const scrollLatest = useRef(scrollToSelected);
  scrollLatest.current = scrollToSelected;

  useEffect(() => {
    if (!selectedId) return;
    const timer = setTimeout(() => scrollLatest.current(selectedId), 100);
    return () => clearTimeout(timer);
  }, [selectedId]);

  if (!book) return null;

  const add = async (title: string, chapterOrder: number) => {
    setBusy(true);
    try {
      const id = await data.addChapter({ bookId, title, chapterOrder });
      if (isFailure(id)) throw new Error('');
      const entry = { chapterId: id, title, chapterOrder };
      changeChapters((list) => [entry, ...list]);
      setChapter({ ...entry, chapterContent: { version: chapter?.chapterContent.version ?? kDefaultVersion, content: '', wordsCount: 0 } });
      navigate(chapterPath(bookId, id));
      return true;
    } catch (e) {
      showError(messageOf(e) || t('pennoxChapterComponent.errorChapterSubmit'));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const submitNew = async () => {
    const title = newTitle.trim();
    if (!title) {
      showError(t('pennoxChapterComponent.errorChapterNameRequired'));
      return;
    }
    if (await add(title, Math.max(0, newOrder))) setNewTitle('');
  };

  const saveEdit = async () => {
    if (!editing) return;
    const title = editing.title.trim();
    if (!title) {
      showError(t('pennoxChapterComponent.errorChapterNameRequired'));
      return;
    }
    setBusy(true);
    try {
      if (isFailure(await data.updateChapter(editing.chapterId, title, editing.chapterOrder))) throw new Error('');
      const changed = { chapterId: editing.chapterId, title, chapterOrder: editing.chapterOrder };
      changeChapters((list) => list.map((c) => (c.chapterId === changed.chapterId ? changed : c)));
      setChapter((current) => (current && current.chapterId === changed.chapterId ? { ...current, title, chapterOrder: changed.chapterOrder } : current));
      setEditing(null);
      showSuccess(t('pennoxChapterComponent.successUpdate'));
    } catch (e) {
      showError(messageOf(e) || t('pennoxChapterComponent.errorChapterUpdate'));
    } finally {
      setBusy(false);
    }
  };

  const confirmRemove = async () => {
    if (!removing) return;
    setBusy(true);
    try {
      if (isFailure(await data.removeChapter(removing.chapterId, bookId))) throw new Error('');
      const gone = removing.chapterId;
      changeChapters((list) => list.filter((c) => c.chapterId !== gone));
      setRemoving(null);
      if (selectedId === gone) {
        setChapter(null);
        navigate(`/book/${bookId}`);
      }
    } catch (e) {
      showError(messageOf(e) || t('pennoxChapterComponent.errorChapterDelete'));
    } finally {
      setBusy(false);
    }
  };

  const open = (c: ChapterEntry) => {
    if (c.chapterId === selectedId) return;
    // The chapter's text is read while the frame renders its route.
    if (chapter) readAhead(data.getWholeChapter, { chapterId: c.chapterId, version: chapter.chapterContent.version }, bookId);
    setAsked({ chapterId: c.chapterId, title: c.title });
    navigate(chapterPath(bookId, c.chapterId));
  };
  latest.current = { open, edit: (c) => setEditing({ ...c }), remove: setRemoving };

  const row = (c: ChapterEntry, numberedRow: boolean) => {
    const selected = c.chapterId === selectedId;
    if (editing?.chapterId === c.chapterId) {
      return (
        <li key={c.chapterId} data-chapter-id={c.chapterId} className="flex flex-col gap-2 rounded-lg bg-secondary p-2">
          <input id="chapter-edit-title" className={fieldClass} value={editing.title} onChange={(e) => setEditing({ ...editing, title: e.target.value })} onKeyDown={(e) => e.key === 'Enter' && void saveEdit()} />
          <div className="flex items-center gap-1">
            <button type="button" id="chapter-order-down" className={smallButton} disabled={editing.chapterOrder <= 0} onClick={() => setEditing({ ...editing, chapterOrder: stepOrder(editing.chapterOrder, -1) })}>
              <ChevronDown size={16} />
            </button>
            <span id="chapter-edit-order" className="w-8 text-center text-sm tabular-nums">{editing.chapterOrder}</span>
            <button type="button" id="chapter-order-up" className={smallButton} onClick={() => setEditing({ ...editing, chapterOrder: stepOrder(editing.chapterOrder, 1) })}>
              <ChevronUp size={16} />
            </button>
            <span className="flex-1" />
            <button type="button" id="chapter-edit-cancel" className={smallButton} onClick={() => setEditing(null)}>
              <X size={16} />
            </button>
            <button type="button" id="chapter-edit-save" className={`${smallButton} text-primary`} disabled={busy} onClick={() => void saveEdit()}>
              <Check size={16} />
            </button>
          </div>
        </li>
      );
    }
    return <ChapterRow key={c.chapterId} entry={c} numbered={numberedRow} selected={selected} actions={actions} />;
  };

  return (
    <div id="chapter-list" ref={list} className="flex h-full flex-col gap-4 overflow-y-auto p-3">
      <section className="flex flex-col gap-1">
        <h2 className="px-2 text-xs font-semibold uppercase tracking-wider text-text-dimmed">{t('pennoxChapterComponent.sheetHeading')}</h2>
        <ul id="sheet-list" className="flex flex-col gap-0.5">
          {sheets.map((c) => row(c, false))}
        </ul>
        {canAddSheet(chapters) ? (
          <button type="button" id="create-sheet" className="flex items-center gap-2 rounded-lg border border-dashed border-gray-dark px-2 py-2 text-sm text-text-secondary hover:border-primary hover:text-text-primary" onClick={() => setSheetAsk(true)}>
            <FilePlus2 size={16} />
            {t('pennoxChapterComponent.createSheet')}
          </button>
        ) : null}
      </section>
      <section className="flex flex-col gap-1">
        <h2 className="px-2 text-xs font-semibold uppercase tracking-wider text-text-dimmed">{t('pennoxChapterComponent.chaptersHeading')}</h2>
        <ul
          id="numbered-list"
          ref={numberedList}
          className="flex flex-col gap-0.5"
          style={windowed ? { paddingTop: rows.start * kRowHeight, paddingBottom: (numbered.length - rows.end) * kRowHeight } : undefined}
        >
          {shownRows.map((c) => row(c, true))}
        </ul>
        <form
          className="mt-2 flex items-center gap-1"
          onSubmit={(e) => {
            e.preventDefault();
            void submitNew();
          }}
        >
          <input
            id="new-chapter-order"
            type="number"
            aria-label={t('pennoxChapterComponent.newChapterOrder')}
            min={0}
            className="w-12 rounded-lg border border-gray-dark bg-background px-1 py-1 text-center text-sm text-text-primary"
            value={newOrder}
            onChange={(e) => setNewOrder(Math.max(0, Number(e.target.value) || 0))}
          />
          <input id="new-chapter-title" className={fieldClass} placeholder={t('pennoxChapterComponent.addChapterPlaceholder')} value={newTitle} onChange={(e) => setNewTitle(e.target.value)} />
          <button type="submit" id="add-chapter" aria-label={t('pennoxChapterComponent.addChapter')} title={t('pennoxChapterComponent.addChapter')} className={`${smallButton} bg-primary text-white hover:bg-primary-dark hover:text-white`} disabled={busy}>
            <Plus size={16} />
          </button>
        </form>
      </section>
      {sheetAsk ? (
        <ConfirmDialog
          id="sheet-explanation"
          title={t('pennoxChapterComponent.sheetExplanationTitle')}
          confirmLabel={t('pennoxChapterComponent.createSheet')}
          busy={busy}
          onCancel={() => setSheetAsk(false)}
          onConfirm={() => void add(book.title, kSheetOrder).then(() => setSheetAsk(false))}
        >
          {t('pennoxChapterComponent.sheetExplanation')}
        </ConfirmDialog>
      ) : null}
      {removing ? (
        <ConfirmDialog
          id="chapter-delete-dialog"
          title={t('pennoxChapterComponent.deleteChapterTitle')}
          confirmLabel={t('common.delete')}
          danger
          busy={busy}
          onCancel={() => setRemoving(null)}
          onConfirm={() => void confirmRemove()}
        >
          <p className="font-semibold text-text-primary">{removing.title}</p>
          <p>{t('pennoxChapterComponent.deleteChapterMessage')}</p>
        </ConfirmDialog>
      ) : null}
    </div>
  );
}
