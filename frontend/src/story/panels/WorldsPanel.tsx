// The worlds panel: a book's worlds (book settings dialog and right bar) or a series' own worlds
// (series settings dialog), each with its five texts and twelve element lists. Worlds are never
// deleted here, only their elements.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { WorldElement, WorldProps } from '../../api/commands';
import { isFailure } from '../../data/path';
import { useFieldPush } from '../../data/seriesElements';
import { useWorldData } from '../../data/worlds';
import { importable, kWorldLists, kWorldSubtitle, kWorldTexts, matchesSearch, shorten, type WorldList, type WorldText } from './rules';
import { ElementViews, panelEntries, useElementPanel, type PanelReads } from './elementPanel';
import { DeleteButton, inputClass, LinkedTextField, quietButtonClass, Shown } from './ui';

type World = WorldProps;

const kTextLabels: Record<Exclude<WorldText, 'name'>, ['worldSetting.worldHistory' | 'worldSetting.politics' | 'worldSetting.economy' | 'worldSetting.religion' | 'worldSetting.languages', string]> = {
  history: ['worldSetting.worldHistory', 'worldSetting.worldHistoryPlaceholder'],
  politics: ['worldSetting.politics', 'worldSetting.politicsPlaceholder'],
  economy: ['worldSetting.economy', 'worldSetting.economyPlaceholder'],
  religion: ['worldSetting.religion', 'worldSetting.religionPlaceholder'],
  languages: ['worldSetting.languages', 'worldSetting.languagesPlaceholder'],
};

function emptyWorld(id: string, name: string, seriesWorldId?: string | null): World {
  const lists = Object.fromEntries(kWorldLists.map((l) => [l, [] as WorldElement[]])) as Record<WorldList, WorldElement[]>;
  return { id, name, history: '', politics: '', economy: '', religion: '', languages: '', ...lists, seriesWorldId: seriesWorldId ?? null };
}

/** A series world, or a book world, as the panel holds it (a series one has no link of its own). */
function asWorld(w: Omit<World, 'seriesWorldId'> & { seriesWorldId?: string | null }): World {
  const base = emptyWorld(w.id, w.name, w.seriesWorldId);
  return { ...base, ...w, ...Object.fromEntries(kWorldLists.map((l) => [l, (w[l] ?? []).map((e) => ({ ...e, description: e.description ?? '' }))])) };
}

export const { Book: WorldsPanel, Right: WorldsRightPanel, Series: SeriesWorldsPanel } = panelEntries(Worlds);

const reads: PanelReads<World, ReturnType<typeof useWorldData>> = {
  tool: 'worlds',
  readFailure: 'worldSetting.getWorldsError',
  book: async (data, bookId) => {
    const answer = await data.getWorlds(bookId);
    return { list: answer.worlds.map(asWorld), enabled: answer.enabled };
  },
  series: async (series) => ({ list: (await series.getWorlds()).map(asWorld) }),
};

function Worlds({ seriesId, compact }: { seriesId?: string; compact?: boolean }) {
  const bookData = useWorldData();
  const p = useElementPanel<World, World, { list: WorldList; element: WorldElement }, typeof bookData>(reads, bookData, seriesId);
  const { t, seriesMode, linkSeries, series, bookId, fail, failText, succeed, list, setList, draft, setDraft, setBackup, setView } = p;
  const push = useFieldPush();
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const selected = list.find((w) => w.id === selectedId) ?? null;
  const shown = useMemo(() => list.filter((w) => matchesSearch(p.query, w.name)), [list, p.query]);
  const linked = !seriesMode && selected?.seriesWorldId ? (p.seriesList.find((s) => s.id === selected.seriesWorldId) ?? null) : null;

  const createWorld = async (typed: string) => {
    const name = typed.trim();
    if (!name) {
      fail(null, 'worldSetting.newWorldNameError');
      return false;
    }
    try {
      const id = seriesMode ? await series.addWorld(name) : await bookData.addWorld(bookId, name);
      if (isFailure(id)) {
        fail(null, 'worldSetting.addWorldError');
        return false;
      }
      const world = emptyWorld(id, name);
      setList((l) => [...l, world]);
      setSelectedId(id);
      p.startEdit(world);
      return true;
    } catch (e) {
      fail(e, 'worldSetting.addWorldError');
      return false;
    }
  };

  const importWorld = async (seriesWorldId: string) => {
    const source = p.seriesList.find((s) => s.id === seriesWorldId);
    if (!source) return;
    try {
      const id = await bookData.addWorld(bookId, source.name, source.id);
      if (isFailure(id)) return fail(null, 'worldSetting.importError');
      const world: World = { ...emptyWorld(id, source.name, source.id), ...Object.fromEntries(kWorldTexts.map((k) => [k, source[k] ?? ''])) };
      await bookData.updateWorld(world, bookId);
      p.setBookList((l) => [...l, world]);
    } catch (e) {
      fail(e, 'worldSetting.importError');
    }
  };

  const exportWorld = async (world: World) => {
    if (!linkSeries) return;
    try {
      const id = await series.addWorld(world.name);
      if (isFailure(id)) return fail(null, 'worldSetting.unknownError');
      const texts = Object.fromEntries(kWorldTexts.filter((k) => k !== 'name').map((k) => [k, world[k] || null]));
      await series.updateWorld(id, { name: world.name, ...texts });
      const linkedWorld = { ...world, seriesWorldId: id };
      if (isFailure(await bookData.linkWorld(linkedWorld))) return fail(null, 'worldSetting.unknownError');
      p.setBookList((l) => l.map((w) => (w.id === world.id ? linkedWorld : w)));
      succeed(t('worldSetting.exportSuccess'));
      void p.loadSeries();
    } catch (e) {
      fail(e, 'worldSetting.unknownError');
    }
  };

  const save = async () => {
    if (!draft) return;
    try {
      const ok = seriesMode
        ? await series.updateWorld(draft.id, {
            name: draft.name,
            ...Object.fromEntries(kWorldTexts.filter((k) => k !== 'name').map((k) => [k, draft[k] || null])),
          })
        : await bookData.updateWorld(draft, bookId);
      if (isFailure(ok)) return fail(null, 'worldSetting.updateWorldError');
      setList((l) => l.map((w) => (w.id === draft.id ? draft : w)));
      setView('detail');
      succeed(t('worldSetting.updateWorldSuccess'));
    } catch (e) {
      fail(e, 'worldSetting.updateWorldError');
    }
  };

  /** Applies a change to the world being edited in the draft, the backup and the list alike. */
  const change = (fn: (w: World) => World) => {
    if (!draft) return;
    const apply = (w: World) => (w.id === draft.id ? fn(w) : w);
    setDraft((d) => (d ? apply(d) : d));
    setBackup((b) => (b ? apply(b) : b));
    setList((l) => l.map(apply));
  };

  const addElement = async (key: WorldList, name: string): Promise<boolean> => {
    if (!draft) return false;
    if (!name.trim()) {
      failText(`${t('worldElementComponent.emptyField')} (${t(`worldElementLists.${key}`)})`);
      return false;
    }
    try {
      const id = seriesMode
        ? await series.addWorldElement(draft.id, kWorldLists.indexOf(key), name.trim())
        : await bookData.addWorldElement(draft.id, key, name.trim());
      if (isFailure(id)) {
        fail(null, 'worldElementComponent.errorAdd');
        return false;
      }
      const element = { id, name: name.trim(), description: '' };
      change((w) => ({ ...w, [key]: [...w[key], element] }));
      return true;
    } catch (e) {
      fail(e, 'worldElementComponent.errorUnknown');
      return false;
    }
  };

  const removeElement = async (key: WorldList, element: WorldElement) => {
    p.setDeleting(null);
    if (!draft) return;
    try {
      const ok = seriesMode ? await series.deleteWorldElement(element.id) : await bookData.removeWorldElement(element.id, bookId);
      if (isFailure(ok)) return fail(null, 'worldElementComponent.errorDelete');
      change((w) => ({ ...w, [key]: w[key].filter((e) => e.id !== element.id) }));
    } catch (e) {
      fail(e, 'worldElementComponent.errorUnknown');
    }
  };

  const pushField = async (field: WorldText) => {
    if (!draft) return;
    try {
      const answer = await push('world', draft.id, field, draft[field]);
      if (isFailure(answer)) return fail(null, 'worldSetting.unknownError');
      succeed(`${t('syncField.uploadSuccess')} (${answer.updatedCount})`);
      void p.loadSeries();
    } catch (e) {
      fail(e, 'worldSetting.unknownError');
    }
  };

  const textField = (key: WorldText, multiline: boolean, label: string, placeholder: string) =>
    draft && (
      <LinkedTextField
        key={key}
        testid={`world-${key}`}
        label={label}
        value={draft[key]}
        placeholder={placeholder}
        multiline={multiline}
        onChange={(v) => setDraft({ ...draft, [key]: v })}
        linked={linked && { value: linked[key], onPush: () => void pushField(key) }}
      />
    );

  return (
    <ElementViews
      panel={p}
      id="worlds-panel"
      title={seriesMode ? t('seriesSetting.worlds') : t('bookSettingOption.manageWorlds')}
      compact={compact}
      off={{ title: t('worldSetting.enableTool'), description: t('worldSetting.enableToolDescription') }}
      name="world"
      testid="worlds"
      list={{
        search: t('worldSetting.search'),
        newLabel: t('worldSetting.newWorld'),
        create: { placeholder: t('worldSetting.newWorldPlaceholder'), label: t('worldSetting.createWorldLabel'), onCreate: createWorld },
        importable:
          !seriesMode && linkSeries ? { options: importable(p.seriesList, p.bookList.map((w) => w.seriesWorldId)), onImport: (id) => void importWorld(id) } : null,
        empty: { title: t('worldSetting.noWorldAvailable'), description: t('worldSetting.noWorldDescription'), shown: shown.length === 0 },
        rows: shown.map((w) => ({
          key: w.id,
          title: w.name,
          subtitle: shorten(w.history, compact ? kWorldSubtitle.compact : kWorldSubtitle.full),
          onClick: () => {
            setSelectedId(w.id);
            setView('detail');
          },
        })),
      }}
      detail={{
        shown: !!selected,
        exportTo:
          selected && !seriesMode && linkSeries && !selected.seriesWorldId ? { label: t('worldSetting.exportToSeries'), onExport: () => void exportWorld(selected) } : null,
        onEdit: () => selected && p.startEdit(selected),
        body: selected && (
          <>
            <h3 className="text-lg font-semibold" data-testid="world-name-shown">
              {selected.name}
            </h3>
            {kWorldTexts
              .filter((k) => k !== 'name')
              .map((k) => (
                <Shown key={k} label={t(kTextLabels[k as Exclude<WorldText, 'name'>][0])} value={selected[k]} />
              ))}
            {kWorldLists
              .filter((l) => selected[l].length > 0)
              .map((l) => (
                <div key={l} className="text-sm">
                  <div className="text-text-secondary">{t(`worldElementLists.${l}`)}</div>
                  <ul className="ml-4 list-disc">
                    {selected[l].map((e) => (
                      <li key={e.id} data-testid={`world-${l}-shown`}>
                        <span className="font-medium">{e.name}</span>
                        {e.description ? ` — ${e.description}` : ''}
                      </li>
                    ))}
                  </ul>
                </div>
              ))}
          </>
        ),
      }}
      edit={{
        onSave: () => void save(),
        body: draft && (
          <>
            {textField('name', false, t('worldSetting.worldName'), t('worldSetting.worldNamePlaceholder'))}
            {(Object.keys(kTextLabels) as (keyof typeof kTextLabels)[]).map((k) => textField(k, true, t(kTextLabels[k][0]), t(kTextLabels[k][1] as 'worldSetting.worldHistoryPlaceholder')))}
            {kWorldLists.map((l) => (
              <ElementList
                key={l}
                list={l}
                elements={draft[l]}
                onChange={(elements) => setDraft({ ...draft, [l]: elements })}
                onAdd={(name) => addElement(l, name)}
                onDelete={(element) => p.setDeleting({ list: l, element })}
              />
            ))}
          </>
        ),
      }}
      confirm={
        p.deleting && {
          title: t('common.delete'),
          name: p.deleting.element.name,
          message: t('locationComponent.deleteMessage'),
          onCancel: () => p.setDeleting(null),
          onConfirm: () => void removeElement(p.deleting!.list, p.deleting!.element),
        }
      }
    />
  );
}

function ElementList(props: {
  list: WorldList;
  elements: WorldElement[];
  onChange: (elements: WorldElement[]) => void;
  onAdd: (name: string) => Promise<boolean>;
  onDelete: (element: WorldElement) => void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const edit = (id: string, patch: Partial<WorldElement>) => props.onChange(props.elements.map((e) => (e.id === id ? { ...e, ...patch } : e)));
  return (
    <fieldset className="flex flex-col gap-2 rounded-lg border border-secondary p-2" data-testid={`world-list-${props.list}`}>
      <legend className="px-1 text-sm text-text-secondary">{t(`worldElementLists.${props.list}`)}</legend>
      {props.elements.map((e) => (
        <div key={e.id} className="flex items-start gap-2">
          <div className="flex flex-1 flex-col gap-1">
            <input className={inputClass} value={e.name} placeholder={t('worldElementComponent.namePlaceholder')} onChange={(ev) => edit(e.id, { name: ev.target.value })} />
            <textarea
              className={inputClass}
              value={e.description}
              placeholder={t('worldElementComponent.descriptionPlaceholder')}
              onChange={(ev) => edit(e.id, { description: ev.target.value })}
            />
          </div>
          <DeleteButton testid={`world-${props.list}-delete`} onClick={() => props.onDelete(e)} />
        </div>
      ))}
      <div className="flex gap-2">
        <input
          data-testid={`world-${props.list}-new`}
          className={inputClass}
          value={name}
          placeholder={t('worldElementComponent.newPlaceholder')}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={async (e) => {
            if (e.key === 'Enter' && (await props.onAdd(name))) setName('');
          }}
        />
        <button type="button" data-testid={`world-${props.list}-add`} className={quietButtonClass} onClick={async () => (await props.onAdd(name)) && setName('')}>
          +
        </button>
      </div>
    </fieldset>
  );
}
