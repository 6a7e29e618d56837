// The locations panel: sections, their locations and sub-locations, for a book (book settings
// dialog and right bar) or a series (series settings dialog). Additions and deletions are sent at
// once; names and descriptions edited in place are saved together by the edit view's save, a
// series' to its own sections.
import { useMemo, useState } from 'react';
import type { LocationProps } from '../../api/commands';
import { useLocationData } from '../../data/locations';
import { isFailure } from '../../data/path';
import { importable, importSeriesLocation, matchesSearch } from './rules';
import { ElementViews, panelEntries, useElementPanel, type PanelReads } from './elementPanel';
import { DeleteButton, Empty, inputClass, quietButtonClass } from './ui';

type Section = LocationProps;
type Element = Section['elements'][number];
type SubElement = Element['subElements'][number];
type Deleting = { kind: 'section'; item: Section } | { kind: 'element'; item: Element } | { kind: 'sub'; item: SubElement; elementId: string };

const fromSeries = (s: { id: string; name: string; elements: Element[] }): Section => ({ ...s, seriesLocationId: null });

export const { Book: LocationsPanel, Right: LocationsRightPanel, Series: SeriesLocationsPanel } = panelEntries(Locations);

const reads: PanelReads<Section, ReturnType<typeof useLocationData>> = {
  tool: 'locations',
  readFailure: 'locationComponent.errorUnknownFetchLocations',
  book: async (data, bookId) => {
    const answer = await data.getLocations(bookId);
    return { list: answer.locations, enabled: answer.enabled };
  },
  series: async (series) => ({ list: (await series.getLocations()).map(fromSeries) }),
};

function Locations({ seriesId, compact }: { seriesId?: string; compact?: boolean }) {
  const bookData = useLocationData();
  const p = useElementPanel<Section, Section, Deleting, typeof bookData>(reads, bookData, seriesId);
  const { t, seriesMode, linkSeries, series, bookId, fail, succeed, list, setList, draft, setDraft, setBackup, setView } = p;
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const selected = list.find((s) => s.id === selectedId) ?? null;
  const shown = useMemo(() => list.filter((s) => matchesSearch(p.query, s.name)), [list, p.query]);

  /** Applies a change to the section in the list, the draft and the backup alike. */
  const change = (sectionId: string, fn: (s: Section) => Section) => {
    const apply = (s: Section | null) => (s && s.id === sectionId ? fn(s) : s);
    setList((l) => l.map((s) => apply(s)!));
    setDraft(apply);
    setBackup(apply);
  };

  const addSection = async (typed: string) => {
    const name = typed.trim();
    if (!name) {
      fail(null, 'locationComponent.errorSectionNameEmpty');
      return false;
    }
    try {
      const id = seriesMode ? await series.addSection(name) : await bookData.addSection(bookId, name);
      if (isFailure(id)) {
        fail(null, 'locationComponent.errorAddSection');
        return false;
      }
      setList((l) => [...l, { id, name, elements: [], seriesLocationId: null }]);
      return true;
    } catch (e) {
      fail(e, 'locationComponent.errorUnknownAddSection');
      return false;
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
    if (d.kind === 'section')
      return p.removeItem(
        d.item.id,
        (id) => (seriesMode ? series.deleteSection(id) : bookData.deleteSection(id, bookId)),
        'locationComponent.errorDeleteSection',
        { unknownFailure: 'locationComponent.errorUnknownDeleteSection' },
      );
    p.setDeleting(null);
    const keys =
      d.kind === 'element'
        ? ['locationComponent.errorDeleteElement', 'locationComponent.errorUnknownDeleteElement']
        : ['locationComponent.errorDeleteSubElement', 'locationComponent.errorUnknownDeleteSubElement'];
    try {
      let ok: boolean;
      if (d.kind === 'element') ok = seriesMode ? await series.deleteElement(d.item.id) : await bookData.deleteElement(d.item.id, bookId);
      else ok = seriesMode ? await series.deleteSubElement(d.item.id) : await bookData.deleteSubElement(d.item.id, bookId);
      if (isFailure(ok)) return fail(null, keys[0]);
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
    const source = p.seriesList.find((s) => s.id === seriesLocationId);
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
      p.setBookList((l) => [...l, section]);
    } catch (e) {
      fail(e, 'locationComponent.importError');
    }
  };

  const exportSection = async (section: Section) => {
    if (!linkSeries) return;
    try {
      const id = await series.addSection(section.name);
      if (isFailure(id) || isFailure(await bookData.linkSection(section.id, section.name, id))) return fail(null, 'common.unknownError');
      p.setBookList((l) => l.map((s) => (s.id === section.id ? { ...s, seriesLocationId: id } : s)));
      succeed(t('locationComponent.exportSuccess'));
      void p.loadSeries();
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  const editElement = (elementId: string, patch: Partial<Element>) =>
    setDraft((d) => (d ? { ...d, elements: d.elements.map((e) => (e.id === elementId ? { ...e, ...patch } : e)) } : d));
  const editSub = (elementId: string, subId: string, patch: Partial<SubElement>) =>
    setDraft((d) =>
      d
        ? { ...d, elements: d.elements.map((e) => (e.id === elementId ? { ...e, subElements: e.subElements.map((s) => (s.id === subId ? { ...s, ...patch } : s)) } : e)) }
        : d,
    );

  return (
    <ElementViews
      panel={p}
      id="locations-panel"
      title={seriesMode ? t('seriesSetting.locations') : t('bookSettingOption.yourLocations')}
      compact={compact}
      off={{ title: t('locationComponent.enableTool'), description: t('locationComponent.enableToolDescription') }}
      name="location"
      testid="locations"
      list={{
        search: t('locationComponent.search'),
        newLabel: t('locationComponent.newSection'),
        create: { placeholder: t('locationComponent.newSectionPlaceholder'), label: t('locationComponent.addSectionLabel'), onCreate: addSection },
        importable:
          !seriesMode && linkSeries
            ? { options: importable(p.seriesList, p.bookList.map((s) => s.seriesLocationId)), onImport: (id) => void importSection(id) }
            : null,
        empty: { title: t('locationComponent.noSectionAvailable'), description: t('locationComponent.noSectionDescription'), shown: shown.length === 0 },
        rows: shown.map((s) => ({
          key: s.id,
          title: s.name,
          subtitle: t('locationComponent.elementsCount', { count: s.elements.length }),
          onClick: () => {
            setSelectedId(s.id);
            setView('detail');
          },
        })),
      }}
      detail={{
        shown: !!selected,
        exportTo:
          selected && !seriesMode && linkSeries && !selected.seriesLocationId
            ? { label: t('locationComponent.exportToSeries'), onExport: () => void exportSection(selected) }
            : null,
        onEdit: () => selected && p.startEdit(selected),
        body: selected && (
          <>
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
          </>
        ),
      }}
      edit={{
        onDelete: draft ? { label: t('locationComponent.deleteTitle'), onClick: () => p.setDeleting({ kind: 'section', item: draft }) } : undefined,
        onSave: () => void save(),
        body: draft && (
          <>
            <input data-testid="location-name" className={inputClass} value={draft.name} onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
            {draft.elements.map((e) => (
              <div key={e.id} className="flex flex-col gap-2 rounded-lg border border-secondary p-2" data-testid="location-element">
                <div className="flex gap-2">
                  <input className={inputClass} value={e.name} placeholder={t('locationComponent.elementNamePlaceholder')} onChange={(ev) => editElement(e.id, { name: ev.target.value })} />
                  <DeleteButton testid="location-element-delete" onClick={() => p.setDeleting({ kind: 'element', item: e })} />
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
                      <DeleteButton testid="location-sub-delete" onClick={() => p.setDeleting({ kind: 'sub', item: s, elementId: e.id })} />
                    </div>
                  ))}
                  <AddByName testid="location-sub" placeholder={t('locationComponent.newSubElementPlaceholder')} label={t('locationComponent.addSubElement')} onAdd={(n) => addSubElement(draft.id, e.id, n)} />
                </div>
              </div>
            ))}
            <AddByName testid="location-element" placeholder={t('locationComponent.newElementPlaceholder')} label={t('locationComponent.addElement')} onAdd={(n) => addElement(draft.id, n)} />
          </>
        ),
      }}
      confirm={
        p.deleting && {
          title: t('locationComponent.deleteTitle'),
          name: p.deleting.item.name,
          message: t('locationComponent.deleteMessage'),
          onCancel: () => p.setDeleting(null),
          onConfirm: () => void remove(p.deleting!),
        }
      }
    />
  );
}

/** A name field and its add button; `name`, when given, names both for a screen reader (a button drawn as a glyph). */
export function AddByName(props: { testid: string; placeholder: string; label: string; name?: { field: string; button: string }; onAdd: (name: string) => Promise<boolean> }) {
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
        aria-label={props.name?.field ?? props.placeholder}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void add();
        }}
      />
      <button type="button" data-testid={`${props.testid}-add`} aria-label={props.name?.button} title={props.name?.button} className={quietButtonClass} onClick={() => void add()}>
        {props.label}
      </button>
    </div>
  );
}
