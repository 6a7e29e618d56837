// The notes panel (book settings dialog and right bar): notes and their tags, owned by the book or,
// when the book belongs to a series, by the series; a note can move between the two.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useNoteData, type NoteOwner } from '../../data/notes';
import { isFailure } from '../../data/path';
import { useNoteTagOps } from '../../data/tags';
import { onNoteTextsStored } from '../../sync/textsStored';
import { hasTag, kListSubtitle, matchesSearch, shorten } from './rules';
import { TagManager } from './TagManager';
import { ElementViews, useElementPanel, type PanelReads } from './elementPanel';
import { Field, inputClass, quietButtonClass, TagLine, TagPicker, TextInput, type Tag } from './ui';

interface Note {
  id: string | null;
  title: string;
  content: string;
  tags: string[];
  owner: NoteOwner;
}

export function NotesPanel() {
  return <Notes />;
}
export function NotesRightPanel() {
  return <Notes compact />;
}

const reads: PanelReads<Note, ReturnType<typeof useNoteData>> = {
  tool: 'notes',
  readFailure: 'common.unknownError',
  book: async (data, bookId, seriesId) => {
    const answer = await data.getNotes(bookId, seriesId);
    return {
      list: answer.notes.map((n) => ({
        id: n.id,
        title: n.title,
        content: n.content,
        tags: n.tags.map((x) => x.id),
        owner: n.seriesId && !n.bookId ? 'series' : 'book',
      })),
      tags: answer.tags,
      enabled: answer.enabled,
    };
  },
};

function Notes({ compact }: { compact?: boolean }) {
  const data = useNoteData();
  const p = useElementPanel<Note, Note, Note, typeof data>(reads, data);
  const { t, bookId, fail, succeed, list: notes, setList: setNotes, tags, setTags, draft, setDraft, setView } = p;
  const seriesId = p.linkSeries;
  const ownerId = (owner: NoteOwner) => (owner === 'series' && seriesId ? seriesId : bookId);
  const bookTagOps = useNoteTagOps('book', bookId);
  const seriesTagOps = useNoteTagOps('series', seriesId ?? '');
  const [selected, setSelected] = useState<Note | null>(null);

  const shown = useMemo(() => notes.filter((n) => matchesSearch(p.query, n.title) && hasTag(n.tags, p.tagFilter)), [notes, p.query, p.tagFilter]);

  const open = async (note: Note) => {
    try {
      const detail = await data.getNote(note.id!);
      setSelected({ ...note, title: detail.title, content: detail.content, tags: detail.tags });
      setView('detail');
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  // Another machine's text of the open note stored here (a refresh): shown at once where nothing
  // typed is unsaved, so that a change is typed on it (the read is what a save says it was typed on).
  const shownNow = useRef({ view: p.view, selected, draft, backup: p.backup });
  shownNow.current = { view: p.view, selected, draft, backup: p.backup };
  const openId = selected?.id ?? null;
  useEffect(() => {
    if (!openId) return;
    const untouched = (d: Note | null, b: Note | null) => d !== null && b !== null && d.title === b.title && d.content === b.content && d.tags.join() === b.tags.join();
    return onNoteTextsStored((ids) => {
      if (!ids.includes(openId)) return;
      const { view, draft: d, backup: b } = shownNow.current;
      if (view !== 'detail' && !(view === 'edit' && d?.id === openId && untouched(d, b))) return;
      void data.getNote(openId, false).then(
        (detail) => {
          const now = shownNow.current;
          if (!detail || now.selected?.id !== openId) return;
          if (now.view === 'edit' && !(now.draft?.id === openId && untouched(now.draft, now.backup))) return;
          if (now.view !== 'detail' && now.view !== 'edit') return;
          const fresh = { ...now.selected, title: detail.title, content: detail.content, tags: detail.tags };
          data.noteShown(openId, fresh);
          setSelected(fresh);
          setNotes((l) => l.map((n) => (n.id === openId ? { ...n, title: fresh.title, content: fresh.content, tags: fresh.tags } : n)));
          if (now.view === 'edit') p.startEdit(fresh);
        },
        () => {},
      );
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openId, data, setNotes]);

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

  const scopeLabel = (owner: NoteOwner) => (owner === 'series' ? t('noteDetail.scopeSeries') : t('noteDetail.scopeBook'));

  return (
    <ElementViews
      panel={p}
      id="notes-panel"
      title={t('bookSettingOption.notes')}
      compact={compact}
      off={{ title: t('noteComponent.enableTool'), description: t('noteComponent.enableToolDescription') }}
      name="note"
      testid="notes"
      tagsView={<TagManager group="noteTagManager" tags={tags} ops={bookTagOps} onChanged={setTags} onBack={() => setView('list')} />}
      list={{
        search: t('noteList.search'),
        newLabel: t('noteList.add'),
        onNew: () => p.startEdit({ id: null, title: '', content: '', tags: [], owner: 'book' }, null),
        tagFilter: { allLabel: t('noteList.allTags'), manageLabel: t('noteList.manageTags') },
        empty: { title: t('noteList.noNotes'), description: t('noteList.noNotesDescription'), shown: shown.length === 0 },
        rows: shown.map((n) => ({
          key: n.id!,
          title: n.title,
          subtitle: shorten(n.content, kListSubtitle),
          onClick: () => void open(n),
          children: (
            <span className="flex items-center gap-2">
              {seriesId && (
                <span className="text-xs text-text-dimmed" data-testid="note-scope">
                  {scopeLabel(n.owner)}
                </span>
              )}
              <TagLine ids={n.tags} tags={tags} />
            </span>
          ),
        })),
      }}
      detail={{
        shown: !!selected,
        extra: selected && seriesId && (
          <button type="button" data-testid="note-move" className={quietButtonClass} onClick={() => void move(selected)}>
            {selected.owner === 'book' ? t('noteDetail.moveToSeries') : t('noteDetail.moveToBook')}
          </button>
        ),
        onDelete: { label: t('noteDetail.deleteTitle'), onClick: () => p.setDeleting(selected) },
        onEdit: () => selected && p.startEdit(selected),
        body: selected && (
          <>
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
          </>
        ),
      }}
      edit={{
        saveLabel: t('noteDetail.save'),
        onSave: () => void save(),
        body: draft && (
          <>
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
                createLabel={(name) => t('noteDetail.createTag', { name })}
                placeholder={t('noteDetail.addTag')}
              />
            </Field>
          </>
        ),
      }}
      confirm={
        p.deleting && {
          title: t('noteDetail.deleteTitle'),
          name: p.deleting.title,
          message: t('noteDetail.deleteMessage'),
          onCancel: () => p.setDeleting(null),
          onConfirm: () => void p.removeItem(p.deleting!.id, (id) => data.deleteNote(id, bookId), 'noteComponent.errorDeleteNote'),
        }
      }
    />
  );
}
