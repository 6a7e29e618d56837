// The frame every world-building and note panel is built on: the book's list and the series' list
// (each read fresh, so a read overtaken by a change made here is read again), the list with its
// filter, the detail, the edit with save and cancel, and the deletion asked for first. A panel
// brings only its fields and its commands.
import { Tags } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { BookTools } from '../../shared/bookContext';
import { useFreshState } from '../../shared/freshRead';
import { isFailure } from '../../data/path';
import { useSeriesElementData } from '../../data/seriesElements';
import { kAllTags } from './rules';
import { useFailure, usePanelBook, useSeriesOwner } from './usePanel';
import { buttonClass, ConfirmDelete, DeleteButton, Empty, inputClass, ListHeader, PanelFrame, quietButtonClass, Row, SeriesImport, ToolOff, ViewBar, type Tag } from './ui';

export type PanelView = 'list' | 'detail' | 'edit' | 'tags';
type PanelProps = { seriesId?: string; compact?: boolean };
type SeriesData = ReturnType<typeof useSeriesElementData>;

/**
 * A panel's three mounts: the book settings dialog's, the right bar's (compact) and the series
 * settings dialog's (the series it is open on).
 */
export function panelEntries(Panel: ComponentType<PanelProps>) {
  function BookPanel() {
    return <Panel />;
  }
  function RightPanel() {
    return <Panel compact />;
  }
  function SeriesPanel() {
    const seriesId = useSeriesOwner();
    return seriesId ? <Panel seriesId={seriesId} /> : null;
  }
  return { Book: BookPanel, Right: RightPanel, Series: SeriesPanel };
}

/** What a list read answers: the elements, and with a book's list its tool switch and tags. */
export interface ListRead<Item> {
  list: Item[];
  enabled?: boolean;
  tags?: Tag[];
}

/**
 * How a panel reads its lists. Kept outside the component (module constants), so that a read is
 * run again only when the book, the series or a data source changes.
 */
export interface PanelReads<Item, BookData> {
  tool: keyof BookTools;
  /** The text shown when a read fails. */
  readFailure: string;
  book: (data: BookData, bookId: string, seriesId: string | null) => Promise<ListRead<Item>>;
  /** The series' own list: the series dialog's list, and in a book what can be imported or compared. */
  series?: (series: SeriesData) => Promise<ListRead<Item>>;
}

/**
 * The state of one panel: `seriesId` given, the panel shows that series' own elements; else the
 * open book's, with its series' list beside them for import and comparison.
 */
export function useElementPanel<Item extends { id: string | null }, Draft, Deleting, BookData>(
  reads: PanelReads<Item, BookData>,
  bookData: BookData,
  seriesId?: string,
) {
  const { t } = useTranslation();
  const seriesMode = seriesId !== undefined;
  const { book, enabled, storeEnabled } = usePanelBook(reads.tool);
  const linkSeries = seriesMode ? seriesId : (book?.seriesId ?? null);
  const series = useSeriesElementData(linkSeries);
  const { fail, failText, succeed } = useFailure();
  const bookId = book?.bookId ?? '';

  const [bookList, setBookList, setBookListRead, freshBookList] = useFreshState<Item[]>([]);
  const [seriesList, setSeriesList, setSeriesListRead, freshSeriesList] = useFreshState<Item[]>([]);
  const [tags, setTags] = useState<Tag[]>([]);
  const [query, setQuery] = useState('');
  const [tagFilter, setTagFilter] = useState(kAllTags);
  const [view, setView] = useState<PanelView>('list');
  const [draft, setDraft] = useState<Draft | null>(null);
  const [backup, setBackup] = useState<Draft | null>(null);
  const [deleting, setDeleting] = useState<Deleting | null>(null);

  const readSeries = reads.series;
  const loadSeries = useCallback(async () => {
    if (!readSeries) return;
    if (!linkSeries) return setSeriesListRead([]);
    try {
      const answer = await freshSeriesList(() => readSeries(series));
      setSeriesListRead(answer.list);
      if (seriesMode && answer.tags) setTags(answer.tags);
    } catch (e) {
      if (seriesMode) fail(e, reads.readFailure);
    }
  }, [readSeries, linkSeries, series, seriesMode, fail, reads.readFailure]);

  const readBook = reads.book;
  const load = useCallback(async () => {
    if (seriesMode) return loadSeries();
    if (!bookId) return;
    try {
      const answer = await freshBookList(() => readBook(bookData, bookId, linkSeries));
      setBookListRead(answer.list);
      if (answer.tags) setTags(answer.tags);
      storeEnabled(answer.enabled);
    } catch (e) {
      fail(e, reads.readFailure);
    }
    void loadSeries();
  }, [seriesMode, bookId, readBook, bookData, linkSeries, storeEnabled, fail, reads.readFailure, loadSeries]);
  useEffect(() => void load(), [load]);

  const list = seriesMode ? seriesList : bookList;
  const setList = seriesMode ? setSeriesList : setBookList;

  /** Opens the edit view on `item`; a new element (null backup) goes back to the list on cancel. */
  const startEdit = (item: Draft, from: Draft | null = item) => {
    setBackup(from);
    setDraft(item);
    setView('edit');
  };
  const cancel = () => {
    setDraft(backup);
    setView(backup ? 'detail' : 'list');
  };

  /** Deletes the element `id` once the user has confirmed, then shows the list. */
  const removeItem = async (id: string | null, send: (id: string) => Promise<unknown>, failure: string, options: { unknownFailure?: string; success?: string } = {}) => {
    setDeleting(null);
    if (!id) return;
    try {
      if (isFailure(await send(id))) return fail(null, failure);
      setList((l) => l.filter((x) => x.id !== id));
      setView('list');
      if (options.success) succeed(t(options.success as 'common.delete'));
    } catch (e) {
      fail(e, options.unknownFailure ?? failure);
    }
  };

  return {
    t,
    seriesMode,
    book,
    bookId,
    enabled,
    linkSeries,
    series,
    fail,
    failText,
    succeed,
    bookList,
    setBookList,
    seriesList,
    loadSeries,
    list,
    setList,
    tags,
    setTags,
    query,
    setQuery,
    tagFilter,
    setTagFilter,
    view,
    setView,
    draft,
    setDraft,
    backup,
    setBackup,
    deleting,
    setDeleting,
    startEdit,
    cancel,
    removeItem,
  };
}

type Panel = Pick<
  ReturnType<typeof useElementPanel>,
  't' | 'seriesMode' | 'enabled' | 'query' | 'setQuery' | 'tags' | 'tagFilter' | 'setTagFilter' | 'view' | 'setView' | 'draft' | 'cancel'
>;

export interface RowItem {
  key: string;
  title: string;
  subtitle?: string;
  onClick: () => void;
  children?: ReactNode;
}

/**
 * The views of a panel. `name` prefixes the test ids of the views and their buttons
 * (`${name}-detail`, `${name}-edit`, `${name}-edit-view`, `${name}-save`, `${name}-delete`,
 * `${name}-export`, `${name}-row`); `testid` is the list's own (search, new, import).
 */
export function ElementViews(props: {
  panel: Panel;
  id: string;
  title: string;
  compact?: boolean;
  /** The tool's switch texts: shown instead of the lists while a book has the tool off. */
  off?: { title: string; description: string };
  name: string;
  testid: string;
  list: {
    search: string;
    newLabel: string;
    onNew?: () => void;
    /** Beside the search: the tag filter and the tag manager's button (the `tags` view). */
    tagFilter?: { allLabel: string; manageLabel: string; ariaLabel?: string };
    /** Below the search: creation by name; true once created. */
    create?: { placeholder: string; label: string; onCreate: (name: string) => Promise<boolean> };
    importable?: { options: readonly { id: string; name: string }[]; onImport: (id: string) => void } | null;
    empty: { title: string; description: string; shown: boolean };
    rows?: RowItem[];
    /** The list as the panel lays it out, in place of `rows`. */
    body?: ReactNode;
  };
  detail: {
    shown: boolean;
    /** Before the detail's own buttons. */
    extra?: ReactNode;
    exportTo?: { label: string; onExport: () => void } | null;
    onDelete?: { label: string; onClick: () => void };
    onEdit: () => void;
    body: ReactNode;
  };
  edit: {
    extra?: ReactNode;
    onDelete?: { label: string; onClick: () => void };
    saveLabel?: string;
    onSave: () => void;
    body: ReactNode;
  };
  tagsView?: ReactNode;
  confirm: { title: string; name: string; message: string; onConfirm: () => void; onCancel: () => void } | null;
}) {
  const { panel: p, name, list, detail, edit } = props;
  const { t } = p;
  const [newName, setNewName] = useState('');
  const createNamed = async () => {
    if (await list.create?.onCreate(newName)) setNewName('');
  };
  const views = useViewFocus(p.view, props.testid);
  if (!p.seriesMode && !p.enabled && props.off)
    return (
      <PanelFrame id={props.id} title={props.title} compact={props.compact}>
        <ToolOff title={props.off.title} description={props.off.description} />
      </PanelFrame>
    );
  return (
    <PanelFrame id={props.id} title={props.title} compact={props.compact}>
      <div ref={views.box} className="contents">
      {p.view === 'tags' && props.tagsView}
      {p.view === 'list' && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-view="list">
          <ListHeader query={p.query} onQuery={p.setQuery} placeholder={list.search} newLabel={list.newLabel} testid={props.testid} onNew={list.onNew && views.opening(null, list.onNew)}>
            {list.tagFilter && (
              <>
                <select
                  data-testid={`${props.testid}-tag-filter`}
                  aria-label={list.tagFilter.ariaLabel ?? t('a11y.tagFilter')}
                  className={`${inputClass} w-auto`}
                  value={p.tagFilter}
                  onChange={(e) => p.setTagFilter(e.target.value)}
                >
                  <option value={kAllTags}>{list.tagFilter.allLabel}</option>
                  {p.tags.map((tag) => (
                    <option key={tag.id} value={tag.id}>
                      {tag.name}
                    </option>
                  ))}
                </select>
                <button
                  type="button"
                  data-testid={`${props.testid}-manage-tags`}
                  title={list.tagFilter.manageLabel}
                  aria-label={list.tagFilter.manageLabel}
                  className={quietButtonClass}
                  onClick={views.opening('tags', () => p.setView('tags'))}
                >
                  <Tags size={16} />
                </button>
              </>
            )}
          </ListHeader>
          {list.create && (
            <div className="flex gap-2">
              <input
                data-testid={`${props.testid}-new-name`}
                className={inputClass}
                value={newName}
                placeholder={list.create.placeholder}
                aria-label={list.create.placeholder}
                onChange={(e) => setNewName(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key !== 'Enter') return;
                  e.preventDefault();
                  void createNamed();
                }}
              />
              <button type="button" data-testid={`${props.testid}-create`} className={buttonClass} onClick={() => void createNamed()}>
                {list.create.label}
              </button>
            </div>
          )}
          {list.importable && <SeriesImport testid={`${props.testid}-import`} options={list.importable.options} onImport={list.importable.onImport} />}
          {list.empty.shown && <Empty title={list.empty.title} description={list.empty.description} />}
          {list.body ?? (
            <ul className="flex flex-col gap-2">
              {list.rows?.map(({ key, onClick, ...row }) => (
                <Row key={key} rowKey={key} testid={`${name}-row`} {...row} onClick={views.opening(key, onClick)} />
              ))}
            </ul>
          )}
        </div>
      )}
      {p.view === 'detail' && detail.shown && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto outline-none" data-testid={`${name}-detail`} data-view="detail" tabIndex={-1}>
          <ViewBar onBack={() => p.setView('list')}>
            {detail.extra}
            {detail.exportTo && (
              <button type="button" data-testid={`${name}-export`} className={quietButtonClass} onClick={detail.exportTo.onExport}>
                {detail.exportTo.label}
              </button>
            )}
            {detail.onDelete && <DeleteButton testid={`${name}-delete`} label={detail.onDelete.label} onClick={detail.onDelete.onClick} />}
            <button type="button" data-testid={`${name}-edit`} className={buttonClass} onClick={detail.onEdit}>
              {t('common.edit')}
            </button>
          </ViewBar>
          {detail.body}
        </div>
      )}
      {p.view === 'edit' && !!p.draft && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid={`${name}-edit-view`} data-view="edit">
          <ViewBar onBack={p.cancel}>
            {edit.extra}
            {edit.onDelete && <DeleteButton testid={`${name}-delete`} label={edit.onDelete.label} onClick={edit.onDelete.onClick} />}
            <button type="button" className={quietButtonClass} onClick={p.cancel}>
              {t('common.cancel')}
            </button>
            <button type="button" data-testid={`${name}-save`} className={buttonClass} onClick={edit.onSave}>
              {edit.saveLabel ?? t('common.save')}
            </button>
          </ViewBar>
          {edit.body}
        </div>
      )}
      </div>
      {props.confirm && <ConfirmDelete {...props.confirm} />}
    </PanelFrame>
  );
}

/**
 * Where focus goes when a panel changes view, so that it never falls to the page: a form opens on
 * its first field, a shown element (opened, or just saved) takes the focus itself, the tag manager
 * its name field, and back in the list the row or button that opened the view.
 */
function useViewFocus(view: PanelView, testid: string) {
  const box = useRef<HTMLDivElement>(null);
  // The list's control that opened the view: a row's key, the tag button, or null for "new".
  const opener = useRef<string | null | undefined>(undefined);
  const last = useRef(view);
  useLayoutEffect(() => {
    if (last.current === view) return;
    last.current = view;
    const el = box.current;
    if (!el) return;
    const pick = (selector: string) => el.querySelector<HTMLElement>(selector);
    let target: HTMLElement | null = null;
    if (view === 'edit') target = pick('[data-view="edit"] > :not(:first-child) :is(input, textarea, select), [data-view="edit"] > :is(input, textarea, select)');
    else if (view === 'detail') target = pick('[data-view="detail"]');
    else if (view === 'tags') target = pick('input, textarea, select');
    else if (view === 'list') {
      const from = opener.current;
      target =
        (from === null ? pick(`[data-testid="${testid}-new"]`) : from === 'tags' ? pick(`[data-testid="${testid}-manage-tags"]`) : from ? pick(`[data-row-key="${CSS.escape(from)}"]`) : null) ??
        pick(`[data-testid="${testid}-search"]`);
    }
    target?.focus();
  }, [view, testid]);
  /** Wraps a list control's action so that the list remembers it opened the next view. */
  const opening = (key: string | null, action: () => void) => () => {
    opener.current = key;
    action();
  };
  return { box, opening };
}
