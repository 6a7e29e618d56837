// The notes panel (book settings dialog and right bar): notes and their tags, owned by the book or,
// when the book belongs to a series, by the series; a note can move between the two.
import { useFreshState } from '../../app/freshRead';
import { Tags } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNoteData, type NoteOwner } from '../../data/notes';
import { isFailure } from '../../data/path';
import { useNoteTagOps } from '../../data/tags';
import { hasTag, kAllTags, kListSubtitle, matchesSearch, shorten } from './rules';
import { TagManager } from './TagManager';
import { useFailure, usePanelBook } from './usePanel';
import { buttonClass, ConfirmDelete, DeleteButton, Empty, Field, inputClass, ListHeader, PanelFrame, quietButtonClass, Row, TagLine, TagPicker, TextInput, ToolOff, ViewBar, type Tag } from './ui';

interface Note {
  id: string | null;
  title: string;
  content: string;
  tags: string[];
  owner: NoteOwner;
}
type View = 'list' | 'detail' | 'edit' | 'tags';

export function NotesPanel() {
  return <Notes />;
}
export function NotesRightPanel() {
  return <Notes compact />;
}

function Notes({ compact }: { compact?: boolean }) {
  const { t } = useTranslation();
  const { book, enabled, storeEnabled } = usePanelBook('notes');
  const data = useNoteData();
  const { fail, succeed } = useFailure();
  const bookId = book?.bookId ?? '';
  const seriesId = book?.seriesId ?? null;
  const ownerId = (owner: NoteOwner) => (owner === 'series' && seriesId ? seriesId : bookId);
  const bookTagOps = useNoteTagOps('book', bookId);
  const seriesTagOps = useNoteTagOps('series', seriesId ?? '');

  const [notes, setNotes, setNotesRead, freshNotes] = useFreshState<Note[]>([]);
  const [tags, setTags] = useState<Tag[]>([]);
  const [query, setQuery] = useState('');
  const [tagFilter, setTagFilter] = useState(kAllTags);
  const [view, setView] = useState<View>('list');
  const [selected, setSelected] = useState<Note | null>(null);
  const [draft, setDraft] = useState<Note | null>(null);
  const [backup, setBackup] = useState<Note | null>(null);
  const [deleting, setDeleting] = useState<Note | null>(null);

  const load = useCallback(async () => {
    if (!bookId) return;
    try {
      const answer = await freshNotes(() => data.getNotes(bookId, seriesId));
      setNotesRead(
        answer.notes.map((n) => ({
          id: n.id,
          title: n.title,
          content: n.content,
          tags: n.tags.map((x) => x.id),
          owner: n.seriesId && !n.bookId ? 'series' : 'book',
        })),
      );
      setTags(answer.tags);
      storeEnabled(answer.enabled);
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  }, [bookId, seriesId, data, storeEnabled, fail]);
  useEffect(() => void load(), [load]);

  const shown = useMemo(() => notes.filter((n) => matchesSearch(query, n.title) && hasTag(n.tags, tagFilter)), [notes, query, tagFilter]);

  const open = async (note: Note) => {
    try {
      const detail = await data.getNote(note.id!);
      setSelected({ ...note, title: detail.title, content: detail.content, tags: detail.tags });
      setView('detail');
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  const save = async () => {
    if (!draft) return;
    if (!draft.title.trim()) return fail(null, 'noteComponent.errorTitleRequired');
    const fields = { title: draft.title.trim(), content: draft.content, tags: draft.tags };
    const creating = draft.id === null;
    try {
      let saved = { ...draft, title: fields.title };
      if (creating) {
        const id = await data.createNote(draft.owner, ownerId(draft.owner), fields);
        if (isFailure(id)) return fail(null, 'noteComponent.errorAddNote');
        saved = { ...saved, id };
        setNotes((l) => [...l, saved]);
      } else {
        const ok = await data.updateNote(draft.id!, fields);
        if (isFailure(ok)) return fail(null, 'noteComponent.errorUpdateNote');
        setNotes((l) => l.map((n) => (n.id === saved.id ? saved : n)));
        succeed(t('noteComponent.successUpdate'));
      }
      setSelected(saved);
      setView('detail');
    } catch (e) {
      fail(e, creating ? 'noteComponent.errorAddNote' : 'noteComponent.errorUpdateNote');
    }
  };

  const move = async (note: Note) => {
    if (!note.id || !seriesId) return;
    const to: NoteOwner = note.owner === 'book' ? 'series' : 'book';
    try {
      const ok = await data.moveNote(note.id, to, ownerId(to));
      if (isFailure(ok)) return fail(null, 'noteComponent.errorMoveNote');
      const moved = { ...note, owner: to };
      setNotes((l) => l.map((n) => (n.id === note.id ? moved : n)));
      setSelected(moved);
    } catch (e) {
      fail(e, 'noteComponent.errorMoveNote');
    }
  };

  const remove = async (note: Note) => {
    setDeleting(null);
    if (!note.id) return;
    try {
      const ok = await data.deleteNote(note.id, bookId);
      if (isFailure(ok)) return fail(null, 'noteComponent.errorDeleteNote');
      setNotes((l) => l.filter((n) => n.id !== note.id));
      setView('list');
    } catch (e) {
      fail(e, 'noteComponent.errorDeleteNote');
    }
  };

  /** A new tag belongs to the same owner as the note it is made for. */
  const createTag = async (owner: NoteOwner, name: string, color: string): Promise<Tag | null> => {
    try {
      const tag = await (owner === 'series' && seriesId ? seriesTagOps : bookTagOps).create(name, color);
      if (isFailure(tag) || !tag.id) {
        fail(null, 'common.unknownError');
        return null;
      }
      setTags((l) => [...l, tag]);
      return tag;
    } catch (e) {
      fail(e, 'common.unknownError');
      return null;
    }
  };

  if (!enabled)
    return (
      <PanelFrame id="notes-panel" title={t('bookSettingOption.notes')} compact={compact}>
        <ToolOff title={t('noteComponent.enableTool')} description={t('noteComponent.enableToolDescription')} />
      </PanelFrame>
    );

  const scopeLabel = (owner: NoteOwner) => (owner === 'series' ? t('noteDetail.scopeSeries') : t('noteDetail.scopeBook'));
  const cancel = () => {
    setDraft(backup);
    setView(backup ? 'detail' : 'list');
  };

  return (
    <PanelFrame id="notes-panel" title={t('bookSettingOption.notes')} compact={compact}>
      {view === 'tags' && <TagManager group="noteTagManager" tags={tags} ops={bookTagOps} onChanged={setTags} onBack={() => setView('list')} />}
      {view === 'list' && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto">
          <ListHeader
            query={query}
            onQuery={setQuery}
            placeholder={t('noteList.search')}
            newLabel={t('noteList.add')}
            testid="notes"
            onNew={() => {
              setBackup(null);
              setDraft({ id: null, title: '', content: '', tags: [], owner: 'book' });
              setView('edit');
            }}
          >
            <select data-testid="notes-tag-filter" className={`${inputClass} w-auto`} value={tagFilter} onChange={(e) => setTagFilter(e.target.value)}>
              <option value={kAllTags}>{t('noteList.allTags')}</option>
              {tags.map((tag) => (
                <option key={tag.id} value={tag.id}>
                  {tag.name}
                </option>
              ))}
            </select>
            <button type="button" data-testid="notes-manage-tags" title={t('noteList.manageTags')} className={quietButtonClass} onClick={() => setView('tags')}>
              <Tags size={16} />
            </button>
          </ListHeader>
          {shown.length === 0 && <Empty title={t('noteList.noNotes')} description={t('noteList.noNotesDescription')} />}
          <ul className="flex flex-col gap-2">
            {shown.map((n) => (
              <Row key={n.id} testid="note-row" title={n.title} subtitle={shorten(n.content, kListSubtitle)} onClick={() => void open(n)}>
                <span className="flex items-center gap-2">
                  {seriesId && (
                    <span className="text-xs text-text-dimmed" data-testid="note-scope">
                      {scopeLabel(n.owner)}
                    </span>
                  )}
                  <TagLine ids={n.tags} tags={tags} />
                </span>
              </Row>
            ))}
          </ul>
        </div>
      )}
      {view === 'detail' && selected && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="note-detail">
          <ViewBar onBack={() => setView('list')}>
            {seriesId && (
              <button type="button" data-testid="note-move" className={quietButtonClass} onClick={() => void move(selected)}>
                {selected.owner === 'book' ? t('noteDetail.moveToSeries') : t('noteDetail.moveToBook')}
              </button>
            )}
            <DeleteButton testid="note-delete" label={t('noteDetail.deleteTitle')} onClick={() => setDeleting(selected)} />
            <button
              type="button"
              data-testid="note-edit"
              className={buttonClass}
              onClick={() => {
                setBackup(selected);
                setDraft(selected);
                setView('edit');
              }}
            >
              {t('common.edit')}
            </button>
          </ViewBar>
          <h3 className="text-lg font-semibold" data-testid="note-title-shown">
            {selected.title}
          </h3>
          {seriesId && (
            <p className="text-xs text-text-secondary" data-testid="note-scope-shown">
              {t('noteDetail.scope')}: {scopeLabel(selected.owner)}
            </p>
          )}
          <TagLine ids={selected.tags} tags={tags} />
          <p className="whitespace-pre-wrap text-sm">{selected.content || t('noteDetail.noContent')}</p>
        </div>
      )}
      {view === 'edit' && draft && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="note-edit-view">
          <ViewBar onBack={cancel}>
            <button type="button" className={quietButtonClass} onClick={cancel}>
              {t('common.cancel')}
            </button>
            <button type="button" data-testid="note-save" className={buttonClass} onClick={() => void save()}>
              {t('noteDetail.save')}
            </button>
          </ViewBar>
          <Field label={t('noteDetail.title')}>
            <TextInput testid="note-title" value={draft.title} placeholder={t('noteDetail.titlePlaceholder')} onChange={(v) => setDraft({ ...draft, title: v })} />
          </Field>
          {seriesId && draft.id === null && (
            <Field label={t('noteDetail.scope')}>
              <select data-testid="note-scope-choice" className={inputClass} value={draft.owner} onChange={(e) => setDraft({ ...draft, owner: e.target.value as NoteOwner })}>
                <option value="book">{t('noteDetail.scopeBook')}</option>
                <option value="series">{t('noteDetail.scopeSeries')}</option>
              </select>
            </Field>
          )}
          <Field label={t('noteDetail.content')}>
            <TextInput testid="note-content" multiline value={draft.content} placeholder={t('noteDetail.contentPlaceholder')} onChange={(v) => setDraft({ ...draft, content: v })} />
          </Field>
          <Field label={t('noteDetail.tags')}>
            <TagPicker
              testid="note-tags"
              tags={tags}
              chosen={draft.tags}
              onChange={(ids) => setDraft({ ...draft, tags: ids })}
              onCreate={(name, color) => createTag(draft.owner, name, color)}
              createLabel={t('noteDetail.createTag')}
              placeholder={t('noteDetail.addTag')}
            />
          </Field>
        </div>
      )}
      {deleting && (
        <ConfirmDelete
          title={t('noteDetail.deleteTitle')}
          name={deleting.title}
          message={t('noteDetail.deleteMessage')}
          onCancel={() => setDeleting(null)}
          onConfirm={() => void remove(deleting)}
        />
      )}
    </PanelFrame>
  );
}
