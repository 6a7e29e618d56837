// The spell book: a book's spells (book settings dialog and right bar) or a series' own (series
// settings dialog), with their tags, the tag manager and, for a spell linked to the series, the
// comparison and push of each linked field.
import { useMemo, useState } from 'react';
import type { SpellData } from '../../api/commands';
import { isFailure } from '../../data/path';
import { useFieldPush, useSeriesSpellTagOps, type SeriesSpellFields } from '../../data/seriesElements';
import { useSpellData } from '../../data/spells';
import { useSpellTagOps, type TagOps } from '../../data/tags';
import { hasTag, importable, kListSubtitle, kPowerLevels, matchesSearch, shorten, type SpellText } from './rules';
import { TagManager } from './TagManager';
import { ElementViews, panelEntries, useElementPanel, type PanelReads } from './elementPanel';
import { usePanelBook } from './usePanel';
import { Field, inputClass, LinkedButtons, LinkedTextField, Shown, TagLine, TagPicker, type Tag } from './ui';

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

export const { Book: SpellsPanel, Right: SpellsRightPanel, Series: SeriesSpellsPanel } = panelEntries(Spells);

function Spells({ seriesId, compact }: { seriesId?: string; compact?: boolean }) {
  const seriesMode = seriesId !== undefined;
  const { book } = usePanelBook('spells');
  const bookTags = useSpellTagOps(book?.bookId ?? '');
  const seriesTags = useSeriesSpellTagOps(seriesId ?? '');
  return <SpellBook seriesId={seriesId} compact={compact} tagOps={seriesMode ? seriesTags : bookTags} />;
}

const reads: PanelReads<ListItem, ReturnType<typeof useSpellData>> = {
  tool: 'spells',
  readFailure: 'common.unknownError',
  book: async (data, bookId) => {
    const answer = await data.getSpells(bookId);
    return {
      list: answer.spells.map((s) => ({ ...s, tags: s.tags.map((x) => x.id), seriesSpellId: s.seriesSpellId ?? null })),
      tags: answer.tags,
      enabled: answer.enabled,
    };
  },
  series: async (series) => {
    const answer = await series.getSpells();
    return { list: answer.spells.map((s) => ({ ...s, seriesSpellId: null })), tags: answer.tags };
  },
};

function SpellBook({ seriesId, compact, tagOps }: { seriesId?: string; compact?: boolean; tagOps: TagOps }) {
  const bookData = useSpellData();
  const p = useElementPanel<ListItem, Spell, Spell, typeof bookData>(reads, bookData, seriesId);
  const { t, seriesMode, linkSeries, series, bookId, fail, succeed, list, setList, tags, setTags, draft, setDraft, setView } = p;
  const push = useFieldPush();
  const [selected, setSelected] = useState<Spell | null>(null);
  const [seriesSpell, setSeriesSpell] = useState<Spell | null>(null);

  const shown = useMemo(() => list.filter((s) => matchesSearch(p.query, s.name) && hasTag(s.tags, p.tagFilter)), [list, p.query, p.tagFilter]);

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

  const importSpell = async (id: string) => {
    try {
      const source = toSpell(await series.getSpell(id));
      const answer = await bookData.createSpell(bookId, bookRecord({ ...source, id: null, tags: [], seriesSpellId: id }));
      if (isFailure(answer) || !answer.id) return fail(null, 'common.unknownError');
      p.setBookList((l) => [...l, itemOf(toSpell(answer))]);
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
      p.setBookList((l) => l.map((x) => (x.id === s.id ? itemOf(linked) : x)));
      setSelected(linked);
      setSeriesSpell({ ...linked, id, tags: [], seriesSpellId: null });
      succeed(t('spellComponent.exportSuccess'));
      void p.loadSeries();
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
      void p.loadSeries();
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

  const linked = !seriesMode && draft?.seriesSpellId ? seriesSpell : null;
  const field = (key: Exclude<SpellText, 'powerLevel'>, label: string, placeholder: string, multiline = true) =>
    draft && (
      <LinkedTextField
        key={key}
        testid={`spell-${key}`}
        label={label}
        value={draft[key]}
        placeholder={placeholder}
        multiline={multiline}
        onChange={(v) => setDraft({ ...draft, [key]: v })}
        linked={linked && { value: linked[key], onPush: () => void pushField(key) }}
      />
    );
  const levelLabel = (level: string | null) => t(`spellPowerLevels.${(kPowerLevels as readonly string[]).includes(level ?? '') ? (level as 'novice') : 'none'}`);

  return (
    <ElementViews
      panel={p}
      id="spells-panel"
      title={seriesMode ? t('seriesSetting.spells') : t('bookSettingOption.spells')}
      compact={compact}
      off={{ title: t('spellComponent.enableTool'), description: t('spellComponent.enableToolDescription') }}
      name="spell"
      testid="spells"
      tagsView={<TagManager group="spellTagManager" tags={tags} ops={tagOps} onChanged={setTags} onBack={() => setView('list')} />}
      list={{
        search: t('spellList.search'),
        newLabel: t('spellList.add'),
        onNew: () => p.startEdit(emptySpell(), null),
        tagFilter: { allLabel: t('spellList.allTags'), manageLabel: t('spellList.manageTags'), ariaLabel: t('spellList.filterByTag') },
        importable:
          !seriesMode && linkSeries ? { options: importable(p.seriesList, p.bookList.map((s) => s.seriesSpellId)), onImport: (id) => void importSpell(id) } : null,
        empty: { title: t('spellList.noSpells'), description: t('spellList.noSpellsDescription'), shown: shown.length === 0 },
        rows: shown.map((s) => ({
          key: s.id,
          title: s.name,
          subtitle: shorten(s.description, kListSubtitle),
          onClick: () => void open(s.id),
          children: <TagLine ids={s.tags} tags={tags} />,
        })),
      }}
      detail={{
        shown: !!selected,
        exportTo:
          selected && !seriesMode && linkSeries && !selected.seriesSpellId ? { label: t('spellDetail.exportToSeries'), onExport: () => void exportSpell(selected) } : null,
        onDelete: { label: t('spellDetail.deleteTitle'), onClick: () => p.setDeleting(selected) },
        onEdit: () => selected && p.startEdit(selected),
        body: selected && (
          <>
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
          </>
        ),
      }}
      edit={{
        saveLabel: t('spellDetail.save'),
        onSave: () => void save(),
        body: draft && (
          <>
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
                createLabel={(name) => t('spellDetail.createTag', { name })}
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
          </>
        ),
      }}
      confirm={
        p.deleting && {
          title: t('spellDetail.deleteTitle'),
          name: p.deleting.name,
          message: t('spellDetail.deleteMessage'),
          onCancel: () => p.setDeleting(null),
          onConfirm: () =>
            void p.removeItem(p.deleting!.id, (id) => (seriesMode ? series.deleteSpell(id) : bookData.deleteSpell(id, bookId)), 'spellComponent.errorDeleteSpell', {
              success: 'spellComponent.successDelete',
            }),
        }
      }
    />
  );
}
