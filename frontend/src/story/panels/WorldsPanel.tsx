// The worlds panel: a book's worlds (book settings dialog and right bar) or a series' own worlds
// (series settings dialog), each with its five texts and twelve element lists. Worlds are never
// deleted here, only their elements.
import { useFreshState } from '../../app/freshRead';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { WorldElement, WorldProps } from '../../api/commands';
import { isFailure } from '../../data/path';
import { useFieldPush, useSeriesElementData } from '../../data/seriesElements';
import { useWorldData } from '../../data/worlds';
import { importable, kWorldLists, kWorldSubtitle, kWorldTexts, matchesSearch, shorten, type WorldList, type WorldText } from './rules';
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
  TextInput,
  ToolOff,
  ViewBar,
} from './ui';

type World = WorldProps;
type View = 'list' | 'detail' | 'edit';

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

export function WorldsPanel() {
  return <Worlds />;
}
export function WorldsRightPanel() {
  return <Worlds compact />;
}
/** The series settings dialog's panel: the series it is open on. */
export function SeriesWorldsPanel() {
  const seriesId = useSeriesOwner();
  return seriesId ? <Worlds seriesId={seriesId} /> : null;
}

function Worlds({ seriesId, compact }: { seriesId?: string; compact?: boolean }) {
  const { t } = useTranslation();
  const seriesMode = seriesId !== undefined;
  const { book, enabled, storeEnabled } = usePanelBook('worlds');
  const bookData = useWorldData();
  const linkSeries = seriesMode ? seriesId : (book?.seriesId ?? null);
  const series = useSeriesElementData(linkSeries);
  const push = useFieldPush();
  const { fail, failText, succeed } = useFailure();

  const [worlds, setWorlds, setWorldsRead, freshWorlds] = useFreshState<World[]>([]);
  const [seriesWorlds, setSeriesWorlds, setSeriesWorldsRead, freshSeriesWorlds] = useFreshState<World[]>([]);
  const [query, setQuery] = useState('');
  const [view, setView] = useState<View>('list');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<World | null>(null);
  const [backup, setBackup] = useState<World | null>(null);
  const [newName, setNewName] = useState('');
  const [deleting, setDeleting] = useState<{ list: WorldList; element: WorldElement } | null>(null);
  const bookId = book?.bookId ?? '';

  const loadSeries = useCallback(async () => {
    if (!linkSeries) return setSeriesWorldsRead([]);
    try {
      setSeriesWorldsRead((await freshSeriesWorlds(() => series.getWorlds())).map(asWorld));
    } catch (e) {
      if (seriesMode) fail(e, 'worldSetting.getWorldsError');
    }
  }, [linkSeries, series, seriesMode, fail]);

  const load = useCallback(async () => {
    if (seriesMode) return loadSeries();
    if (!bookId) return;
    try {
      const answer = await freshWorlds(() => bookData.getWorlds(bookId));
      setWorldsRead(answer.worlds.map(asWorld));
      storeEnabled(answer.enabled);
    } catch (e) {
      fail(e, 'worldSetting.getWorldsError');
    }
    void loadSeries();
  }, [seriesMode, bookId, bookData, storeEnabled, fail, loadSeries]);

  useEffect(() => void load(), [load]);

  const list = seriesMode ? seriesWorlds : worlds;
  const setList = seriesMode ? setSeriesWorlds : setWorlds;
  const selected = list.find((w) => w.id === selectedId) ?? null;
  const shown = useMemo(() => list.filter((w) => matchesSearch(query, w.name)), [list, query]);
  const linked = !seriesMode && selected?.seriesWorldId ? (seriesWorlds.find((s) => s.id === selected.seriesWorldId) ?? null) : null;

  const createWorld = async () => {
    const name = newName.trim();
    if (!name) return fail(null, 'worldSetting.newWorldNameError');
    try {
      const id = seriesMode ? await series.addWorld(name) : await bookData.addWorld(bookId, name);
      if (isFailure(id)) return fail(null, 'worldSetting.addWorldError');
      const world = emptyWorld(id, name);
      setList((l) => [...l, world]);
      setNewName('');
      setSelectedId(id);
      setBackup(world);
      setDraft(world);
      setView('edit');
    } catch (e) {
      fail(e, 'worldSetting.addWorldError');
    }
  };

  const importWorld = async (seriesWorldId: string) => {
    const source = seriesWorlds.find((s) => s.id === seriesWorldId);
    if (!source) return;
    try {
      const id = await bookData.addWorld(bookId, source.name, source.id);
      if (isFailure(id)) return fail(null, 'worldSetting.importError');
      const world: World = { ...emptyWorld(id, source.name, source.id), ...Object.fromEntries(kWorldTexts.map((k) => [k, source[k] ?? ''])) };
      await bookData.updateWorld(world, bookId);
      setWorlds((l) => [...l, world]);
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
      setWorlds((l) => l.map((w) => (w.id === world.id ? linkedWorld : w)));
      succeed(t('worldSetting.exportSuccess'));
      void loadSeries();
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
      const change = (w: World) => (w.id === draft.id ? { ...w, [key]: [...w[key], element] } : w);
      setDraft((d) => (d ? change(d) : d));
      setBackup((b) => (b ? change(b) : b));
      setList((l) => l.map(change));
      return true;
    } catch (e) {
      fail(e, 'worldElementComponent.errorUnknown');
      return false;
    }
  };

  const removeElement = async (key: WorldList, element: WorldElement) => {
    setDeleting(null);
    if (!draft) return;
    try {
      const ok = seriesMode ? await series.deleteWorldElement(element.id) : await bookData.removeWorldElement(element.id, bookId);
      if (isFailure(ok)) return fail(null, 'worldElementComponent.errorDelete');
      const change = (w: World) => (w.id === draft.id ? { ...w, [key]: w[key].filter((e) => e.id !== element.id) } : w);
      setDraft((d) => (d ? change(d) : d));
      setBackup((b) => (b ? change(b) : b));
      setList((l) => l.map(change));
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
      void loadSeries();
    } catch (e) {
      fail(e, 'worldSetting.unknownError');
    }
  };

  const title = seriesMode ? t('seriesSetting.worlds') : t('bookSettingOption.manageWorlds');
  if (!seriesMode && !enabled)
    return (
      <PanelFrame id="worlds-panel" title={title} compact={compact}>
        <ToolOff title={t('worldSetting.enableTool')} description={t('worldSetting.enableToolDescription')} />
      </PanelFrame>
    );

  const textField = (key: WorldText, multiline: boolean, label: string, placeholder: string) => {
    if (!draft) return null;
    return (
      <Field
        key={key}
        label={label}
        extra={
          linked ? (
            <LinkedButtons
              testid={`world-${key}`}
              bookValue={draft[key]}
              seriesValue={linked[key]}
              onDownload={() => setDraft({ ...draft, [key]: linked[key] ?? '' })}
              onUpload={() => void pushField(key)}
            />
          ) : undefined
        }
      >
        <TextInput testid={`world-${key}`} value={draft[key]} placeholder={placeholder} multiline={multiline} onChange={(v) => setDraft({ ...draft, [key]: v })} />
      </Field>
    );
  };

  return (
    <PanelFrame id="worlds-panel" title={title} compact={compact}>
      {view === 'list' && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto">
          <ListHeader query={query} onQuery={setQuery} placeholder={t('worldSetting.search')} newLabel={t('worldSetting.newWorld')} testid="worlds" />
          <div className="flex gap-2">
            <input data-testid="worlds-new-name" className={inputClass} value={newName} placeholder={t('worldSetting.newWorldPlaceholder')} onChange={(e) => setNewName(e.target.value)} />
            <button type="button" data-testid="worlds-create" className={buttonClass} onClick={() => void createWorld()}>
              {t('worldSetting.createWorldLabel')}
            </button>
          </div>
          {!seriesMode && linkSeries && (
            <SeriesImport testid="worlds-import" options={importable(seriesWorlds, worlds.map((w) => w.seriesWorldId))} onImport={(id) => void importWorld(id)} />
          )}
          {shown.length === 0 && <Empty title={t('worldSetting.noWorldAvailable')} description={t('worldSetting.noWorldDescription')} />}
          <ul className="flex flex-col gap-2">
            {shown.map((w) => (
              <Row
                key={w.id}
                testid="world-row"
                title={w.name}
                subtitle={shorten(w.history, compact ? kWorldSubtitle.compact : kWorldSubtitle.full)}
                onClick={() => {
                  setSelectedId(w.id);
                  setView('detail');
                }}
              />
            ))}
          </ul>
        </div>
      )}
      {view === 'detail' && selected && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="world-detail">
          <ViewBar onBack={() => setView('list')}>
            {!seriesMode && linkSeries && !selected.seriesWorldId && (
              <button type="button" data-testid="world-export" className={quietButtonClass} onClick={() => void exportWorld(selected)}>
                {t('worldSetting.exportToSeries')}
              </button>
            )}
            <button
              type="button"
              data-testid="world-edit"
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
        </div>
      )}
      {view === 'edit' && draft && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="world-edit-view">
          <ViewBar
            onBack={() => {
              setDraft(backup);
              setView('detail');
            }}
          >
            <button
              type="button"
              className={quietButtonClass}
              onClick={() => {
                setDraft(backup);
                setView('detail');
              }}
            >
              {t('common.cancel')}
            </button>
            <button type="button" data-testid="world-save" className={buttonClass} onClick={() => void save()}>
              {t('common.save')}
            </button>
          </ViewBar>
          {textField('name', false, t('worldSetting.worldName'), t('worldSetting.worldNamePlaceholder'))}
          {(Object.keys(kTextLabels) as (keyof typeof kTextLabels)[]).map((k) => textField(k, true, t(kTextLabels[k][0]), t(kTextLabels[k][1] as 'worldSetting.worldHistoryPlaceholder')))}
          {kWorldLists.map((l) => (
            <ElementList
              key={l}
              list={l}
              elements={draft[l]}
              onChange={(elements) => setDraft({ ...draft, [l]: elements })}
              onAdd={(name) => addElement(l, name)}
              onDelete={(element) => setDeleting({ list: l, element })}
            />
          ))}
        </div>
      )}
      {deleting && (
        <ConfirmDelete
          title={t('common.delete')}
          name={deleting.element.name}
          message={t('locationComponent.deleteMessage')}
          onCancel={() => setDeleting(null)}
          onConfirm={() => void removeElement(deleting.list, deleting.element)}
        />
      )}
    </PanelFrame>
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
