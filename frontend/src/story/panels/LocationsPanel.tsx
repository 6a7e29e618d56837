// The locations panel: sections, their locations and sub-locations, for a book (book settings
// dialog and right bar) or a series (series settings dialog). Additions and deletions are sent at
// once; names and descriptions edited in place are saved together by the edit view's save, a
// series' to its own sections.
import { useFreshState } from '../../app/freshRead';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { LocationProps } from '../../api/commands';
import { useLocationData } from '../../data/locations';
import { isFailure } from '../../data/path';
import { useSeriesElementData } from '../../data/seriesElements';
import { importable, importSeriesLocation, matchesSearch } from './rules';
import { useFailure, usePanelBook, useSeriesOwner } from './usePanel';
import { buttonClass, ConfirmDelete, DeleteButton, Empty, inputClass, ListHeader, PanelFrame, quietButtonClass, Row, SeriesImport, ToolOff, ViewBar } from './ui';

type Section = LocationProps;
type Element = Section['elements'][number];
type SubElement = Element['subElements'][number];
type View = 'list' | 'detail' | 'edit';
type Deleting = { kind: 'section'; item: Section } | { kind: 'element'; item: Element } | { kind: 'sub'; item: SubElement; elementId: string };

const fromSeries = (s: { id: string; name: string; elements: Element[] }): Section => ({ ...s, seriesLocationId: null });

export function LocationsPanel() {
  return <Locations />;
}
export function LocationsRightPanel() {
  return <Locations compact />;
}
/** The series settings dialog's panel: the series it is open on. */
export function SeriesLocationsPanel() {
  const seriesId = useSeriesOwner();
  return seriesId ? <Locations seriesId={seriesId} /> : null;
}

function Locations({ seriesId, compact }: { seriesId?: string; compact?: boolean }) {
  const { t } = useTranslation();
  const seriesMode = seriesId !== undefined;
  const { book, enabled, storeEnabled } = usePanelBook('locations');
  const bookData = useLocationData();
  const linkSeries = seriesMode ? seriesId : (book?.seriesId ?? null);
  const series = useSeriesElementData(linkSeries);
  const { fail, succeed } = useFailure();
  const bookId = book?.bookId ?? '';

  const [sections, setSections, setSectionsRead, freshSections] = useFreshState<Section[]>([]);
  const [seriesSections, setSeriesSections, setSeriesSectionsRead, freshSeriesSections] = useFreshState<Section[]>([]);
  const [query, setQuery] = useState('');
  const [view, setView] = useState<View>('list');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<Section | null>(null);
  const [backup, setBackup] = useState<Section | null>(null);
  const [newName, setNewName] = useState('');
  const [deleting, setDeleting] = useState<Deleting | null>(null);

  const loadSeries = useCallback(async () => {
    if (!linkSeries) return;
    try {
      setSeriesSectionsRead((await freshSeriesSections(() => series.getLocations())).map(fromSeries));
    } catch (e) {
      if (seriesMode) fail(e, 'locationComponent.errorUnknownFetchLocations');
    }
  }, [linkSeries, series, seriesMode, fail]);

  const load = useCallback(async () => {
    if (seriesMode) return loadSeries();
    if (!bookId) return;
    try {
      const answer = await freshSections(() => bookData.getLocations(bookId));
      setSectionsRead(answer.locations);
      storeEnabled(answer.enabled);
    } catch (e) {
      fail(e, 'locationComponent.errorUnknownFetchLocations');
    }
    void loadSeries();
  }, [seriesMode, bookId, bookData, storeEnabled, fail, loadSeries]);
  useEffect(() => void load(), [load]);

  const list = seriesMode ? seriesSections : sections;
  const setList = seriesMode ? setSeriesSections : setSections;
  const selected = list.find((s) => s.id === selectedId) ?? null;
  const shown = useMemo(() => list.filter((s) => matchesSearch(query, s.name)), [list, query]);

  /** Applies a change to the section in the list, the draft and the backup alike. */
  const change = (sectionId: string, fn: (s: Section) => Section) => {
    const apply = (s: Section | null) => (s && s.id === sectionId ? fn(s) : s);
    setList((l) => l.map((s) => apply(s)!));
    setDraft(apply);
    setBackup(apply);
  };

  const addSection = async () => {
    const name = newName.trim();
    if (!name) return fail(null, 'locationComponent.errorSectionNameEmpty');
    try {
      const id = seriesMode ? await series.addSection(name) : await bookData.addSection(bookId, name);
      if (isFailure(id)) return fail(null, 'locationComponent.errorAddSection');
      setList((l) => [...l, { id, name, elements: [], seriesLocationId: null }]);
      setNewName('');
    } catch (e) {
      fail(e, 'locationComponent.errorUnknownAddSection');
    }
  };

  const addElement = async (sectionId: string, name: string): Promise<boolean> => {
    if (!name.trim()) {
      fail(null, 'locationComponent.errorElementNameEmpty');
      return false;
    }
    try {
      const id = seriesMode ? await series.addElement(sectionId, name.trim()) : await bookData.addElement(bookId, sectionId, name.trim());
      if (isFailure(id)) {
        fail(null, 'locationComponent.errorAddElement');
        return false;
      }
      change(sectionId, (s) => ({ ...s, elements: [...s.elements, { id, name: name.trim(), description: '', subElements: [] }] }));
      return true;
    } catch (e) {
      fail(e, 'locationComponent.errorUnknownAddElement');
      return false;
    }
  };

  const addSubElement = async (sectionId: string, elementId: string, name: string): Promise<boolean> => {
    if (!name.trim()) {
      fail(null, 'locationComponent.errorSubElementNameEmpty');
      return false;
    }
    try {
      const id = seriesMode ? await series.addSubElement(elementId, name.trim()) : await bookData.addSubElement(elementId, name.trim());
      if (isFailure(id)) {
        fail(null, 'locationComponent.errorAddSubElement');
        return false;
      }
      change(sectionId, (s) => ({
        ...s,
        elements: s.elements.map((e) => (e.id === elementId ? { ...e, subElements: [...e.subElements, { id, name: name.trim(), description: '' }] } : e)),
      }));
      return true;
    } catch (e) {
      fail(e, 'locationComponent.errorUnknownAddSubElement');
      return false;
    }
  };

  const remove = async (d: Deleting) => {
    setDeleting(null);
    const keys = {
      section: ['locationComponent.errorDeleteSection', 'locationComponent.errorUnknownDeleteSection'],
      element: ['locationComponent.errorDeleteElement', 'locationComponent.errorUnknownDeleteElement'],
      sub: ['locationComponent.errorDeleteSubElement', 'locationComponent.errorUnknownDeleteSubElement'],
    }[d.kind];
    try {
      let ok: boolean;
      if (d.kind === 'section') ok = seriesMode ? await series.deleteSection(d.item.id) : await bookData.deleteSection(d.item.id, bookId);
      else if (d.kind === 'element') ok = seriesMode ? await series.deleteElement(d.item.id) : await bookData.deleteElement(d.item.id, bookId);
      else ok = seriesMode ? await series.deleteSubElement(d.item.id) : await bookData.deleteSubElement(d.item.id, bookId);
      if (isFailure(ok)) return fail(null, keys[0]);
      if (d.kind === 'section') {
        setList((l) => l.filter((s) => s.id !== d.item.id));
        setView('list');
        return;
      }
      if (!selectedId) return;
      change(selectedId, (s) => ({
        ...s,
        elements:
          d.kind === 'element'
            ? s.elements.filter((e) => e.id !== d.item.id)
            : s.elements.map((e) => (e.id === d.elementId ? { ...e, subElements: e.subElements.filter((x) => x.id !== d.item.id) } : e)),
      }));
    } catch (e) {
      fail(e, keys[1]);
    }
  };

  const save = async () => {
    if (!draft) return;
    const next = list.map((s) => (s.id === draft.id ? draft : s));
    try {
      const ok = seriesMode
        ? await series.updateLocations(next.map(({ id, name, elements }) => ({ id, name, elements })))
        : await bookData.updateLocations(next);
      if (isFailure(ok)) return fail(null, 'locationComponent.errorSave');
      setList(next);
      setView('detail');
      succeed(t('locationComponent.successSave'));
    } catch (e) {
      fail(e, 'locationComponent.errorUnknownSave');
    }
  };

  const importSection = async (seriesLocationId: string) => {
    const source = seriesSections.find((s) => s.id === seriesLocationId);
    if (!source) return;
    try {
      const imported = await importSeriesLocation(source, {
        addSection: (name, link) => bookData.addSection(bookId, name, link),
        addElement: (sectionId, name) => bookData.addElement(bookId, sectionId, name),
        addSubElement: (elementId, name) => bookData.addSubElement(elementId, name),
      });
      const section: Section = { ...imported };
      // The creates take names only: the series' descriptions follow in one save.
      if (section.elements.some((e) => e.description || e.subElements.some((s) => s.description))) await bookData.updateLocations([section]);
      setSections((l) => [...l, section]);
    } catch (e) {
      fail(e, 'locationComponent.importError');
    }
  };

  const exportSection = async (section: Section) => {
    if (!linkSeries) return;
    try {
      const id = await series.addSection(section.name);
      if (isFailure(id) || isFailure(await bookData.linkSection(section.id, section.name, id))) return fail(null, 'common.unknownError');
      setSections((l) => l.map((s) => (s.id === section.id ? { ...s, seriesLocationId: id } : s)));
      succeed(t('locationComponent.exportSuccess'));
      void loadSeries();
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  const title = seriesMode ? t('seriesSetting.locations') : t('bookSettingOption.yourLocations');
  if (!seriesMode && !enabled)
    return (
      <PanelFrame id="locations-panel" title={title} compact={compact}>
        <ToolOff title={t('locationComponent.enableTool')} description={t('locationComponent.enableToolDescription')} />
      </PanelFrame>
    );

  const editElement = (elementId: string, patch: Partial<Element>) =>
    setDraft((d) => (d ? { ...d, elements: d.elements.map((e) => (e.id === elementId ? { ...e, ...patch } : e)) } : d));
  const editSub = (elementId: string, subId: string, patch: Partial<SubElement>) =>
    setDraft((d) =>
      d
        ? { ...d, elements: d.elements.map((e) => (e.id === elementId ? { ...e, subElements: e.subElements.map((s) => (s.id === subId ? { ...s, ...patch } : s)) } : e)) }
        : d,
    );
  const cancel = () => {
    setDraft(backup);
    setView('detail');
  };

  return (
    <PanelFrame id="locations-panel" title={title} compact={compact}>
      {view === 'list' && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto">
          <ListHeader query={query} onQuery={setQuery} placeholder={t('locationComponent.search')} newLabel={t('locationComponent.newSection')} testid="locations" />
          <div className="flex gap-2">
            <input data-testid="locations-new-name" className={inputClass} value={newName} placeholder={t('locationComponent.newSectionPlaceholder')} onChange={(e) => setNewName(e.target.value)} />
            <button type="button" data-testid="locations-create" className={buttonClass} onClick={() => void addSection()}>
              {t('locationComponent.addSectionLabel')}
            </button>
          </div>
          {!seriesMode && linkSeries && (
            <SeriesImport testid="locations-import" options={importable(seriesSections, sections.map((s) => s.seriesLocationId))} onImport={(id) => void importSection(id)} />
          )}
          {shown.length === 0 && <Empty title={t('locationComponent.noSectionAvailable')} description={t('locationComponent.noSectionDescription')} />}
          <ul className="flex flex-col gap-2">
            {shown.map((s) => (
              <Row
                key={s.id}
                testid="location-row"
                title={s.name}
                subtitle={t('locationComponent.elementsCount', { count: s.elements.length })}
                onClick={() => {
                  setSelectedId(s.id);
                  setView('detail');
                }}
              />
            ))}
          </ul>
        </div>
      )}
      {view === 'detail' && selected && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="location-detail">
          <ViewBar onBack={() => setView('list')}>
            {!seriesMode && linkSeries && !selected.seriesLocationId && (
              <button type="button" data-testid="location-export" className={quietButtonClass} onClick={() => void exportSection(selected)}>
                {t('locationComponent.exportToSeries')}
              </button>
            )}
            <button
              type="button"
              data-testid="location-edit"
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
          <h3 className="text-lg font-semibold">{selected.name}</h3>
          {selected.elements.length === 0 && <Empty title={t('locationComponent.noElementAvailable')} description={t('locationComponent.editToAdd')} />}
          <ul className="flex flex-col gap-2">
            {selected.elements.map((e) => (
              <li key={e.id} className="rounded-lg bg-secondary/40 p-2 text-sm" data-testid="location-element-shown">
                <div className="font-medium">{e.name}</div>
                {e.description && <div className="whitespace-pre-wrap text-text-secondary">{e.description}</div>}
                {e.subElements.length > 0 && (
                  <ul className="ml-4 mt-1 list-disc">
                    {e.subElements.map((s) => (
                      <li key={s.id} data-testid="location-sub-shown">
                        {s.name}
                        {s.description ? ` — ${s.description}` : ''}
                      </li>
                    ))}
                  </ul>
                )}
              </li>
            ))}
          </ul>
        </div>
      )}
      {view === 'edit' && draft && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="location-edit-view">
          <ViewBar onBack={cancel}>
            <DeleteButton testid="location-delete" label={t('locationComponent.deleteTitle')} onClick={() => setDeleting({ kind: 'section', item: draft })} />
            <button type="button" className={quietButtonClass} onClick={cancel}>
              {t('common.cancel')}
            </button>
            <button type="button" data-testid="location-save" className={buttonClass} onClick={() => void save()}>
              {t('common.save')}
            </button>
          </ViewBar>
          <input data-testid="location-name" className={inputClass} value={draft.name} onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
          {draft.elements.map((e) => (
            <div key={e.id} className="flex flex-col gap-2 rounded-lg border border-secondary p-2" data-testid="location-element">
              <div className="flex gap-2">
                <input className={inputClass} value={e.name} placeholder={t('locationComponent.elementNamePlaceholder')} onChange={(ev) => editElement(e.id, { name: ev.target.value })} />
                <DeleteButton testid="location-element-delete" onClick={() => setDeleting({ kind: 'element', item: e })} />
              </div>
              <textarea
                data-testid="location-element-description"
                className={inputClass}
                value={e.description}
                placeholder={t('locationComponent.elementDescriptionPlaceholder')}
                onChange={(ev) => editElement(e.id, { description: ev.target.value })}
              />
              <div className="ml-4 flex flex-col gap-2">
                <span className="text-xs text-text-secondary">{t('locationComponent.subElementsHeading')}</span>
                {e.subElements.map((s) => (
                  <div key={s.id} className="flex items-start gap-2">
                    <div className="flex flex-1 flex-col gap-1">
                      <input className={inputClass} value={s.name} placeholder={t('locationComponent.subElementNamePlaceholder')} onChange={(ev) => editSub(e.id, s.id, { name: ev.target.value })} />
                      <textarea
                        className={inputClass}
                        value={s.description}
                        placeholder={t('locationComponent.subElementDescriptionPlaceholder')}
                        onChange={(ev) => editSub(e.id, s.id, { description: ev.target.value })}
                      />
                    </div>
                    <DeleteButton testid="location-sub-delete" onClick={() => setDeleting({ kind: 'sub', item: s, elementId: e.id })} />
                  </div>
                ))}
                <AddByName testid="location-sub" placeholder={t('locationComponent.newSubElementPlaceholder')} label={t('locationComponent.addSubElement')} onAdd={(n) => addSubElement(draft.id, e.id, n)} />
              </div>
            </div>
          ))}
          <AddByName testid="location-element" placeholder={t('locationComponent.newElementPlaceholder')} label={t('locationComponent.addElement')} onAdd={(n) => addElement(draft.id, n)} />
        </div>
      )}
      {deleting && (
        <ConfirmDelete
          title={t('locationComponent.deleteTitle')}
          name={deleting.item.name}
          message={t('locationComponent.deleteMessage')}
          onCancel={() => setDeleting(null)}
          onConfirm={() => void remove(deleting)}
        />
      )}
    </PanelFrame>
  );
}

export function AddByName(props: { testid: string; placeholder: string; label: string; onAdd: (name: string) => Promise<boolean> }) {
  const [name, setName] = useState('');
  const add = async () => {
    if (await props.onAdd(name)) setName('');
  };
  return (
    <div className="flex gap-2">
      <input
        data-testid={`${props.testid}-new`}
        className={inputClass}
        value={name}
        placeholder={props.placeholder}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void add();
        }}
      />
      <button type="button" data-testid={`${props.testid}-add`} className={quietButtonClass} onClick={() => void add()}>
        {props.label}
      </button>
    </div>
  );
}
