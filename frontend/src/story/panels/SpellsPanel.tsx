// The spell book: a book's spells (book settings dialog and right bar) or a series' own (series
// settings dialog), with their tags, the tag manager and, for a spell linked to the series, the
// comparison and push of each linked field.
import { useFreshState } from '../../app/freshRead';
import { Tags } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SpellData } from '../../api/commands';
import { isFailure } from '../../data/path';
import { useFieldPush, useSeriesElementData, useSeriesSpellTagOps, type SeriesSpellFields } from '../../data/seriesElements';
import { useSpellData } from '../../data/spells';
import { useSpellTagOps, type TagOps } from '../../data/tags';
import { hasTag, importable, kAllTags, kListSubtitle, kPowerLevels, matchesSearch, shorten, type SpellText } from './rules';
import { TagManager } from './TagManager';
import { useFailure, usePanelBook, useSeriesOwner } from './usePanel';
import {
  buttonClass,
  ConfirmDelete,
  DeleteButton,
  Empty,
  Field,
  inputClass,
  LinkedButtons,
  ListHeader,
  PanelFrame,
  quietButtonClass,
  Row,
  SeriesImport,
  Shown,
  TagLine,
  TagPicker,
  TextInput,
  ToolOff,
  ViewBar,
  type Tag,
} from './ui';

interface Spell {
  id: string | null;
  name: string;
  description: string;
  appearance: string;
  tags: string[];
  powerLevel: string | null;
  components: string;
  limitations: string;
  notes: string;
  seriesSpellId: string | null;
}
type ListItem = { id: string; name: string; description: string; tags: string[]; seriesSpellId: string | null };
type View = 'list' | 'detail' | 'edit' | 'tags';

const emptySpell = (): Spell => ({
  id: null,
  name: '',
  description: '',
  appearance: '',
  tags: [],
  powerLevel: null,
  components: '',
  limitations: '',
  notes: '',
  seriesSpellId: null,
});

/** Either side's detail record as the panel holds it. */
type Nullable<T> = { [K in keyof T]?: T[K] | null };
function toSpell(d: Nullable<Omit<Spell, 'id'>> & { id: string }): Spell {
  const s = emptySpell();
  return {
    ...s,
    id: d.id,
    name: d.name ?? '',
    description: d.description ?? '',
    appearance: d.appearance ?? '',
    tags: d.tags ?? [],
    powerLevel: d.powerLevel ?? null,
    components: d.components ?? '',
    limitations: d.limitations ?? '',
    notes: d.notes ?? '',
    seriesSpellId: d.seriesSpellId ?? null,
  };
}

const bookRecord = (s: Spell): SpellData => ({
  name: s.name.trim(),
  description: s.description,
  appearance: s.appearance,
  tags: s.tags,
  powerLevel: s.powerLevel,
  components: s.components,
  limitations: s.limitations,
  notes: s.notes,
  seriesSpellId: s.seriesSpellId,
});
const seriesRecord = (s: Spell, tags = s.tags): SeriesSpellFields => ({
  name: s.name.trim(),
  description: s.description || null,
  appearance: s.appearance || null,
  tags,
  powerLevel: s.powerLevel,
  components: s.components || null,
  limitations: s.limitations || null,
  notes: s.notes || null,
});

const itemOf = (s: Spell): ListItem => ({ id: s.id!, name: s.name, description: s.description, tags: s.tags, seriesSpellId: s.seriesSpellId });

export function SpellsPanel() {
  return <Spells />;
}
export function SpellsRightPanel() {
  return <Spells compact />;
}
/** The series settings dialog's panel: the series it is open on. */
export function SeriesSpellsPanel() {
  const seriesId = useSeriesOwner();
  return seriesId ? <Spells seriesId={seriesId} /> : null;
}

function Spells({ seriesId, compact }: { seriesId?: string; compact?: boolean }) {
  const seriesMode = seriesId !== undefined;
  const { book } = usePanelBook('spells');
  const bookTags = useSpellTagOps(book?.bookId ?? '');
  const seriesTags = useSeriesSpellTagOps(seriesId ?? '');
  return <SpellBook seriesId={seriesId} compact={compact} tagOps={seriesMode ? seriesTags : bookTags} />;
}

function SpellBook({ seriesId, compact, tagOps }: { seriesId?: string; compact?: boolean; tagOps: TagOps }) {
  const { t } = useTranslation();
  const seriesMode = seriesId !== undefined;
  const { book, enabled, storeEnabled } = usePanelBook('spells');
  const bookData = useSpellData();
  const linkSeries = seriesMode ? seriesId : (book?.seriesId ?? null);
  const series = useSeriesElementData(linkSeries);
  const push = useFieldPush();
  const { fail, succeed } = useFailure();
  const bookId = book?.bookId ?? '';

  const [spells, setSpells, setSpellsRead, freshSpells] = useFreshState<ListItem[]>([]);
  const [tags, setTags] = useState<Tag[]>([]);
  const [seriesSpells, setSeriesSpells, setSeriesSpellsRead, freshSeriesSpells] = useFreshState<ListItem[]>([]);
  const [query, setQuery] = useState('');
  const [tagFilter, setTagFilter] = useState(kAllTags);
  const [view, setView] = useState<View>('list');
  const [selected, setSelected] = useState<Spell | null>(null);
  const [seriesSpell, setSeriesSpell] = useState<Spell | null>(null);
  const [draft, setDraft] = useState<Spell | null>(null);
  const [backup, setBackup] = useState<Spell | null>(null);
  const [deleting, setDeleting] = useState<Spell | null>(null);

  const loadSeries = useCallback(async () => {
    if (!linkSeries) return;
    try {
      const answer = await freshSeriesSpells(() => series.getSpells());
      setSeriesSpellsRead(answer.spells.map((s) => ({ ...s, seriesSpellId: null })));
      if (seriesMode) setTags(answer.tags);
    } catch (e) {
      if (seriesMode) fail(e, 'common.unknownError');
    }
  }, [linkSeries, series, seriesMode, fail]);

  const load = useCallback(async () => {
    if (seriesMode) return loadSeries();
    if (!bookId) return;
    try {
      const answer = await freshSpells(() => bookData.getSpells(bookId));
      setSpellsRead(answer.spells.map((s) => ({ ...s, tags: s.tags.map((x) => x.id), seriesSpellId: s.seriesSpellId ?? null })));
      setTags(answer.tags);
      storeEnabled(answer.enabled);
    } catch (e) {
      fail(e, 'common.unknownError');
    }
    void loadSeries();
  }, [seriesMode, bookId, bookData, storeEnabled, fail, loadSeries]);
  useEffect(() => void load(), [load]);

  const list = seriesMode ? seriesSpells : spells;
  const setList = seriesMode ? setSeriesSpells : setSpells;
  const shown = useMemo(() => list.filter((s) => matchesSearch(query, s.name) && hasTag(s.tags, tagFilter)), [list, query, tagFilter]);

  const open = async (id: string) => {
    try {
      const spell = toSpell(seriesMode ? await series.getSpell(id) : await bookData.getSpell(id));
      setSelected(spell);
      setSeriesSpell(null);
      setView('detail');
      if (!seriesMode && spell.seriesSpellId) setSeriesSpell(toSpell(await series.getSpell(spell.seriesSpellId)));
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  const save = async () => {
    if (!draft) return;
    if (!draft.name.trim()) return fail(null, 'spellComponent.errorNameRequired');
    const creating = draft.id === null;
    try {
      let saved = { ...draft, name: draft.name.trim() };
      if (creating) {
        if (seriesMode) {
          const id = await series.addSpell(seriesRecord(draft));
          if (isFailure(id)) return fail(null, 'spellComponent.errorAddSpell');
          saved = { ...saved, id };
        } else {
          const answer = await bookData.createSpell(bookId, bookRecord(draft));
          if (isFailure(answer) || !answer.id) return fail(null, 'spellComponent.errorAddSpell');
          saved = toSpell(answer);
        }
        setList((l) => [...l, itemOf(saved)]);
        succeed(t('spellComponent.successAdd'));
      } else {
        const ok = seriesMode ? await series.updateSpell(draft.id!, seriesRecord(draft)) : await bookData.updateSpell(draft.id!, bookRecord(draft));
        if (isFailure(ok)) return fail(null, 'spellComponent.errorUpdateSpell');
        setList((l) => l.map((s) => (s.id === saved.id ? itemOf(saved) : s)));
        succeed(t('spellComponent.successUpdate'));
      }
      setSelected(saved);
      setView('detail');
    } catch (e) {
      fail(e, creating ? 'spellComponent.errorAddSpell' : 'spellComponent.errorUpdateSpell');
    }
  };

  const remove = async (s: Spell) => {
    setDeleting(null);
    if (!s.id) return;
    try {
      const ok = seriesMode ? await series.deleteSpell(s.id) : await bookData.deleteSpell(s.id, bookId);
      if (isFailure(ok)) return fail(null, 'spellComponent.errorDeleteSpell');
      setList((l) => l.filter((x) => x.id !== s.id));
      setView('list');
      succeed(t('spellComponent.successDelete'));
    } catch (e) {
      fail(e, 'spellComponent.errorDeleteSpell');
    }
  };

  const importSpell = async (id: string) => {
    try {
      const source = toSpell(await series.getSpell(id));
      const answer = await bookData.createSpell(bookId, bookRecord({ ...source, id: null, tags: [], seriesSpellId: id }));
      if (isFailure(answer) || !answer.id) return fail(null, 'common.unknownError');
      setSpells((l) => [...l, itemOf(toSpell(answer))]);
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  const exportSpell = async (s: Spell) => {
    if (!s.id) return;
    try {
      const id = await series.addSpell(seriesRecord(s, []));
      if (isFailure(id)) return fail(null, 'common.unknownError');
      const linked = { ...s, seriesSpellId: id };
      if (isFailure(await bookData.linkSpell(s.id, bookRecord(linked)))) return fail(null, 'common.unknownError');
      setSpells((l) => l.map((x) => (x.id === s.id ? itemOf(linked) : x)));
      setSelected(linked);
      setSeriesSpell({ ...linked, id, tags: [], seriesSpellId: null });
      succeed(t('spellComponent.exportSuccess'));
      void loadSeries();
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  const pushField = async (field: SpellText) => {
    if (!draft?.id) return;
    try {
      const answer = await push('spell', draft.id, field, draft[field] ?? '');
      if (isFailure(answer)) return fail(null, 'common.unknownError');
      succeed(`${t('syncField.uploadSuccess')} (${answer.updatedCount})`);
      if (draft.seriesSpellId) setSeriesSpell(toSpell(await series.getSpell(draft.seriesSpellId)));
      void loadSeries();
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  const createTag = async (name: string, color: string): Promise<Tag | null> => {
    try {
      const tag = await tagOps.create(name, color);
      if (isFailure(tag) || !tag.id) {
        fail(null, 'common.unknownError');
        return null;
      }
      const made = { id: tag.id, name: tag.name ?? name, color: tag.color ?? color };
      setTags((l) => [...l, made]);
      return made;
    } catch (e) {
      fail(e, 'common.unknownError');
      return null;
    }
  };

  const title = seriesMode ? t('seriesSetting.spells') : t('bookSettingOption.spells');
  if (!seriesMode && !enabled)
    return (
      <PanelFrame id="spells-panel" title={title} compact={compact}>
        <ToolOff title={t('spellComponent.enableTool')} description={t('spellComponent.enableToolDescription')} />
      </PanelFrame>
    );

  const linked = !seriesMode && draft?.seriesSpellId ? seriesSpell : null;
  const field = (key: Exclude<SpellText, 'powerLevel'>, label: string, placeholder: string, multiline = true) =>
    draft && (
      <Field
        key={key}
        label={label}
        extra={
          linked ? (
            <LinkedButtons
              testid={`spell-${key}`}
              bookValue={draft[key]}
              seriesValue={linked[key]}
              onDownload={() => setDraft({ ...draft, [key]: linked[key] })}
              onUpload={() => void pushField(key)}
            />
          ) : undefined
        }
      >
        <TextInput testid={`spell-${key}`} value={draft[key]} placeholder={placeholder} multiline={multiline} onChange={(v) => setDraft({ ...draft, [key]: v })} />
      </Field>
    );
  const levelLabel = (level: string | null) => t(`spellPowerLevels.${(kPowerLevels as readonly string[]).includes(level ?? '') ? (level as 'novice') : 'none'}`);

  return (
    <PanelFrame id="spells-panel" title={title} compact={compact}>
      {view === 'tags' && <TagManager group="spellTagManager" tags={tags} ops={tagOps} onChanged={setTags} onBack={() => setView('list')} />}
      {view === 'list' && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto">
          <ListHeader
            query={query}
            onQuery={setQuery}
            placeholder={t('spellList.search')}
            newLabel={t('spellList.add')}
            testid="spells"
            onNew={() => {
              setBackup(null);
              setDraft(emptySpell());
              setView('edit');
            }}
          >
            <select data-testid="spells-tag-filter" aria-label={t('spellList.filterByTag')} className={`${inputClass} w-auto`} value={tagFilter} onChange={(e) => setTagFilter(e.target.value)}>
              <option value={kAllTags}>{t('spellList.allTags')}</option>
              {tags.map((tag) => (
                <option key={tag.id} value={tag.id}>
                  {tag.name}
                </option>
              ))}
            </select>
            <button type="button" data-testid="spells-manage-tags" title={t('spellList.manageTags')} className={quietButtonClass} onClick={() => setView('tags')}>
              <Tags size={16} />
            </button>
          </ListHeader>
          {!seriesMode && linkSeries && (
            <SeriesImport testid="spells-import" options={importable(seriesSpells, spells.map((s) => s.seriesSpellId))} onImport={(id) => void importSpell(id)} />
          )}
          {shown.length === 0 && <Empty title={t('spellList.noSpells')} description={t('spellList.noSpellsDescription')} />}
          <ul className="flex flex-col gap-2">
            {shown.map((s) => (
              <Row key={s.id} testid="spell-row" title={s.name} subtitle={shorten(s.description, kListSubtitle)} onClick={() => void open(s.id)}>
                <TagLine ids={s.tags} tags={tags} />
              </Row>
            ))}
          </ul>
        </div>
      )}
      {view === 'detail' && selected && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="spell-detail">
          <ViewBar onBack={() => setView('list')}>
            {!seriesMode && linkSeries && !selected.seriesSpellId && (
              <button type="button" data-testid="spell-export" className={quietButtonClass} onClick={() => void exportSpell(selected)}>
                {t('spellDetail.exportToSeries')}
              </button>
            )}
            <DeleteButton testid="spell-delete" label={t('spellDetail.deleteTitle')} onClick={() => setDeleting(selected)} />
            <button
              type="button"
              data-testid="spell-edit"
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
          <h3 className="text-lg font-semibold" data-testid="spell-name-shown">
            {selected.name}
          </h3>
          <TagLine ids={selected.tags} tags={tags} />
          <Shown label={t('spellDetail.powerLevel')} value={levelLabel(selected.powerLevel)} />
          <Shown label={t('spellDetail.description')} value={selected.description} />
          <Shown label={t('spellDetail.appearance')} value={selected.appearance} />
          <Shown label={t('spellDetail.components')} value={selected.components} />
          <Shown label={t('spellDetail.limitations')} value={selected.limitations} />
          <Shown label={t('spellDetail.notes')} value={selected.notes} />
        </div>
      )}
      {view === 'edit' && draft && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="spell-edit-view">
          <ViewBar
            onBack={() => {
              setDraft(backup);
              setView(backup ? 'detail' : 'list');
            }}
          >
            <button
              type="button"
              className={quietButtonClass}
              onClick={() => {
                setDraft(backup);
                setView(backup ? 'detail' : 'list');
              }}
            >
              {t('common.cancel')}
            </button>
            <button type="button" data-testid="spell-save" className={buttonClass} onClick={() => void save()}>
              {t('spellDetail.save')}
            </button>
          </ViewBar>
          {field('name', t('spellDetail.name'), t('spellDetail.namePlaceholder'), false)}
          {field('description', t('spellDetail.description'), t('spellDetail.descriptionPlaceholder'))}
          {field('appearance', t('spellDetail.appearance'), t('spellDetail.appearancePlaceholder'))}
          <Field label={t('spellDetail.tags')}>
            <TagPicker
              testid="spell-tags"
              tags={tags}
              chosen={draft.tags}
              onChange={(ids) => setDraft({ ...draft, tags: ids })}
              onCreate={createTag}
              createLabel={t('spellDetail.createTag')}
              placeholder={t('spellDetail.addTag')}
            />
          </Field>
          <Field
            label={t('spellDetail.powerLevel')}
            extra={
              linked ? (
                <LinkedButtons
                  testid="spell-powerLevel"
                  bookValue={draft.powerLevel ?? ''}
                  seriesValue={linked.powerLevel ?? ''}
                  onDownload={() => setDraft({ ...draft, powerLevel: linked.powerLevel })}
                  onUpload={() => void pushField('powerLevel')}
                />
              ) : undefined
            }
          >
            <select data-testid="spell-powerLevel" className={inputClass} value={draft.powerLevel ?? ''} onChange={(e) => setDraft({ ...draft, powerLevel: e.target.value || null })}>
              <option value="">{t('spellPowerLevels.none')}</option>
              {kPowerLevels.map((l) => (
                <option key={l} value={l}>
                  {t(`spellPowerLevels.${l}`)}
                </option>
              ))}
            </select>
          </Field>
          {field('components', t('spellDetail.components'), t('spellDetail.componentsPlaceholder'))}
          {field('limitations', t('spellDetail.limitations'), t('spellDetail.limitationsPlaceholder'))}
          {field('notes', t('spellDetail.notes'), t('spellDetail.notesPlaceholder'))}
        </div>
      )}
      {deleting && (
        <ConfirmDelete
          title={t('spellDetail.deleteTitle')}
          name={deleting.name}
          message={t('spellDetail.deleteMessage')}
          onCancel={() => setDeleting(null)}
          onConfirm={() => void remove(deleting)}
        />
      )}
    </PanelFrame>
  );
}
