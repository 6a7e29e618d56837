// The characters panel: a book's characters (book settings dialog and right bar) or a series' own
// (series settings dialog), grouped by category, with the eighteen attribute lists of a book
// character (two always, sixteen in advanced mode).
import { useFreshState } from '../../app/freshRead';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { AttributeName, CharacterProps, CharacterPropsPost, SeriesCharacterPropsPost } from '../../api/commands';
import { useCharacterData } from '../../data/characters';
import { isFailure } from '../../data/path';
import { useSeriesElementData } from '../../data/seriesElements';
import { AddByName } from './LocationsPanel';
import {
  characterError,
  emptyAsNull,
  groupByCategory,
  importable,
  kAttributeLists,
  kBasicAttributeLists,
  kCharacterCategories,
  kCharacterStatuses,
  matchesSearch,
  type AttributeList,
} from './rules';
import { useFailure, usePanelBook, useSeriesOwner } from './usePanel';
import { buttonClass, ConfirmDelete, DeleteButton, Empty, Field, inputClass, ListHeader, PanelFrame, quietButtonClass, Row, SeriesImport, Shown, ShownHeading, TextInput, ToolOff, ViewBar } from './ui';

type Attribute = { id: string; name: string };
type Attributes = Record<AttributeList, Attribute[]>;
type Character = Omit<CharacterProps, 'id'> & { id: string | null; attributes: Attributes };
type View = 'list' | 'detail' | 'edit';
type TextKey = 'name' | 'lastName' | 'nickname' | 'gender' | 'species' | 'nationality' | 'title' | 'role' | 'image' | 'biography' | 'history' | 'speechPattern' | 'catchphrase' | 'residence' | 'notes' | 'color';

const noAttributes = (): Attributes => Object.fromEntries(kAttributeLists.map((l) => [l, []])) as unknown as Attributes;

function emptyCharacter(): Character {
  return {
    id: null,
    name: '',
    lastName: '',
    nickname: '',
    age: null,
    gender: '',
    species: '',
    nationality: '',
    status: 'alive',
    title: '',
    category: 'none',
    image: '',
    role: '',
    biography: '',
    history: '',
    speechPattern: '',
    catchphrase: '',
    residence: '',
    notes: '',
    color: '',
    seriesCharacterId: null,
    attributes: noAttributes(),
  };
}

const fromList = (c: Partial<CharacterProps> & { id: string }): Character => {
  const base = emptyCharacter();
  const merged = { ...base, ...c, attributes: noAttributes() } as Character;
  for (const k of Object.keys(base) as (keyof Character)[]) if (merged[k] === null && typeof base[k] === 'string') (merged as Record<string, unknown>)[k] = '';
  return merged;
};

const names = (list: Attribute[]): AttributeName[] => list.map((a) => ({ name: a.name }));

/** The record a book character is created or saved with; attributes travel only at creation. */
function bookRecord(c: Character, withAttributes: boolean): CharacterPropsPost {
  const { attributes, ...fields } = c;
  const lists = Object.fromEntries(kAttributeLists.map((l) => [l, withAttributes ? names(attributes[l]) : []]));
  return { ...fields, ...(lists as Record<AttributeList, AttributeName[]>) };
}

/** A series character's record: empty optional texts as null. */
function seriesRecord(c: Character): SeriesCharacterPropsPost & Record<string, unknown> {
  // The series record takes null only for its long texts; its short fields are plain strings.
  const optional = ['biography', 'history', 'speechPattern', 'catchphrase', 'residence', 'notes', 'color'] as const;
  const plain = ['nickname', 'gender', 'species', 'nationality', 'title', 'image', 'role', 'lastName', 'status', 'category'] as const;
  const out: Record<string, unknown> = { ...c };
  // The record takes every one of the lists, empty or not.
  for (const l of kAttributeLists) out[l] = names(c.attributes[l]);
  delete out.attributes;
  delete out.seriesCharacterId;
  for (const k of optional) out[k] = emptyAsNull(c[k]);
  for (const k of plain) out[k] = c[k] ?? '';
  if (c.id === null) delete out.id;
  return out as SeriesCharacterPropsPost & Record<string, unknown>;
}

export function CharactersPanel() {
  return <Characters />;
}
export function CharactersRightPanel() {
  return <Characters compact />;
}
/** The series settings dialog's panel: the series it is open on. */
export function SeriesCharactersPanel() {
  const seriesId = useSeriesOwner();
  return seriesId ? <Characters seriesId={seriesId} /> : null;
}

function Characters({ seriesId, compact }: { seriesId?: string; compact?: boolean }) {
  const { t } = useTranslation();
  const seriesMode = seriesId !== undefined;
  const { book, enabled, storeEnabled } = usePanelBook('characters');
  const bookData = useCharacterData();
  const linkSeries = seriesMode ? seriesId : (book?.seriesId ?? null);
  const series = useSeriesElementData(linkSeries);
  const { fail, succeed } = useFailure();
  const bookId = book?.bookId ?? '';

  const [characters, setCharacters, setCharactersRead, freshCharacters] = useFreshState<Character[]>([]);
  const [seriesCharacters, setSeriesCharacters, setSeriesCharactersRead, freshSeriesCharacters] = useFreshState<Character[]>([]);
  const [query, setQuery] = useState('');
  const [view, setView] = useState<View>('list');
  const [selected, setSelected] = useState<Character | null>(null);
  const [draft, setDraft] = useState<Character | null>(null);
  const [backup, setBackup] = useState<Character | null>(null);
  const [advanced, setAdvanced] = useState(false);
  const [deleting, setDeleting] = useState<Character | null>(null);

  const loadSeries = useCallback(async () => {
    if (!linkSeries) return;
    try {
      setSeriesCharactersRead((await freshSeriesCharacters(() => series.getCharacters())).map(fromList));
    } catch (e) {
      if (seriesMode) fail(e, 'common.unknownError');
    }
  }, [linkSeries, series, seriesMode, fail]);

  const load = useCallback(async () => {
    if (seriesMode) return loadSeries();
    if (!bookId) return;
    try {
      const answer = await freshCharacters(() => bookData.getCharacters(bookId));
      setCharactersRead(answer.characters.map(fromList));
      storeEnabled(answer.enabled);
    } catch (e) {
      fail(e, 'common.unknownError');
    }
    void loadSeries();
  }, [seriesMode, bookId, bookData, storeEnabled, fail, loadSeries]);
  useEffect(() => void load(), [load]);

  const list = seriesMode ? seriesCharacters : characters;
  const setList = seriesMode ? setSeriesCharacters : setCharacters;
  const groups = useMemo(() => groupByCategory(list.filter((c) => matchesSearch(query, c.name, c.lastName))), [list, query]);

  /** A book character's stored attributes, with the ids their removal needs. */
  const storedAttributes = async (id: string): Promise<Attributes> => {
    const attributes = noAttributes();
    for (const g of await bookData.getAttributes(id)) if (g.type in attributes) attributes[g.type as AttributeList] = g.values;
    return attributes;
  };

  const open = async (c: Character) => {
    setSelected(c);
    setView('detail');
    if (seriesMode || !c.id) return;
    try {
      const attributes = await storedAttributes(c.id);
      setSelected((s) => (s && s.id === c.id ? { ...s, attributes } : s));
    } catch (e) {
      fail(e, 'characterDetail.fetchAttributesError');
    }
  };

  const startEdit = (c: Character) => {
    setBackup(c);
    setDraft(c);
    setView('edit');
  };

  const save = async () => {
    if (!draft) return;
    const creating = draft.id === null;
    if (creating) {
      const refused = characterError(draft);
      if (refused) return fail(null, refused);
    } else if (!draft.name.trim()) return fail(null, 'characterComponent.errorNameRequired');
    try {
      let saved = draft;
      if (creating) {
        const id = seriesMode ? await series.addCharacter(seriesRecord(draft)) : await bookData.createCharacter(bookRecord(draft, true), bookId);
        if (isFailure(id)) return fail(null, 'characterComponent.errorAddCharacter');
        saved = { ...draft, id };
        setList((l) => [...l, saved]);
        succeed(t('characterComponent.successAdd'));
        // The attributes sent with the record got their ids from the store: without them the
        // edit view could not remove one.
        if (!seriesMode) {
          try {
            saved = { ...saved, attributes: await storedAttributes(id) };
          } catch (e) {
            fail(e, 'characterDetail.fetchAttributesError');
          }
        }
      } else {
        const ok = seriesMode
          ? await series.updateCharacter({ ...seriesRecord(draft), id: draft.id! })
          : await bookData.updateCharacter(bookRecord(draft, false));
        if (isFailure(ok)) return fail(null, 'characterComponent.errorUpdateCharacter');
        setList((l) => l.map((c) => (c.id === draft.id ? draft : c)));
        succeed(t('characterComponent.successUpdate'));
      }
      setSelected(saved);
      setView('detail');
    } catch (e) {
      fail(e, creating ? 'characterComponent.errorAddCharacter' : 'characterComponent.errorUpdateCharacter');
    }
  };

  const remove = async (c: Character) => {
    setDeleting(null);
    if (!c.id) return;
    try {
      const ok = seriesMode ? await series.deleteCharacter(c.id) : await bookData.deleteCharacter(c.id, bookId);
      if (isFailure(ok)) return fail(null, 'characterComponent.errorDeleteCharacter');
      setList((l) => l.filter((x) => x.id !== c.id));
      setView('list');
      succeed(t('characterComponent.successDelete'));
    } catch (e) {
      fail(e, 'characterComponent.errorDeleteCharacter');
    }
  };

  /** On a character not yet created the attribute stays in the record; else it is sent at once. */
  const addAttribute = async (list: AttributeList, name: string): Promise<boolean> => {
    if (!draft || !name.trim()) return false;
    const value = name.trim();
    const put = (id: string) => (c: Character | null) => (c ? { ...c, attributes: { ...c.attributes, [list]: [...c.attributes[list], { id, name: value }] } } : c);
    if (draft.id === null) {
      setDraft(put(`new-${Date.now()}-${Math.random()}`));
      return true;
    }
    try {
      const id = seriesMode ? await series.addCharacterAttribute(draft.id, list, value) : await bookData.addAttribute(draft.id, list, value);
      if (isFailure(id)) {
        fail(null, 'characterComponent.errorAddAttribute');
        return false;
      }
      setDraft(put(id));
      setBackup(put(id));
      setSelected(put(id));
      return true;
    } catch (e) {
      fail(e, 'characterComponent.errorAddAttribute');
      return false;
    }
  };

  const removeAttribute = async (list: AttributeList, attribute: Attribute) => {
    if (!draft) return;
    const drop = (c: Character | null) => (c ? { ...c, attributes: { ...c.attributes, [list]: c.attributes[list].filter((a) => a.id !== attribute.id) } } : c);
    if (draft.id === null) return setDraft(drop);
    try {
      const ok = seriesMode ? await series.deleteCharacterAttribute(attribute.id) : await bookData.deleteAttribute(attribute.id, bookId);
      if (isFailure(ok)) return fail(null, 'characterComponent.errorRemoveAttribute');
      setDraft(drop);
      setBackup(drop);
      setSelected(drop);
    } catch (e) {
      fail(e, 'characterComponent.errorRemoveAttribute');
    }
  };

  const importCharacter = async (seriesCharacterId: string) => {
    const source = seriesCharacters.find((c) => c.id === seriesCharacterId);
    if (!source) return;
    try {
      const copy: Character = { ...source, id: null, seriesCharacterId: source.id, attributes: noAttributes() };
      const id = await bookData.createCharacter(bookRecord(copy, false), bookId);
      if (isFailure(id)) return fail(null, 'characterComponent.importError');
      setCharacters((l) => [...l, { ...copy, id }]);
    } catch (e) {
      fail(e, 'characterComponent.importError');
    }
  };

  const exportCharacter = async (c: Character) => {
    if (!linkSeries || !c.id) return;
    try {
      const id = await series.addCharacter(seriesRecord({ ...c, id: null, attributes: noAttributes() }));
      if (isFailure(id)) return fail(null, 'common.unknownError');
      const linked = { ...c, seriesCharacterId: id };
      if (isFailure(await bookData.linkCharacter(bookRecord(linked, false)))) return fail(null, 'common.unknownError');
      setCharacters((l) => l.map((x) => (x.id === c.id ? { ...x, seriesCharacterId: id } : x)));
      setSelected(linked);
      succeed(t('characterComponent.exportSuccess'));
      void loadSeries();
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  const title = seriesMode ? t('seriesSetting.characters') : t('bookSettingOption.characters');
  if (!seriesMode && !enabled)
    return (
      <PanelFrame id="characters-panel" title={title} compact={compact}>
        <ToolOff title={t('characterComponent.enableTool')} description={t('characterComponent.enableToolDescription')} />
      </PanelFrame>
    );

  const attributeLists = seriesMode ? [] : advanced ? kAttributeLists : kBasicAttributeLists;
  const text = (key: TextKey, label: string, placeholder?: string, multiline = false) =>
    draft && (
      <Field key={key} label={label}>
        <TextInput testid={`character-${key}`} value={draft[key] ?? ''} placeholder={placeholder} multiline={multiline} onChange={(v) => setDraft({ ...draft, [key]: v })} />
      </Field>
    );
  const advancedToggle = (
    <label className="flex items-center gap-2 text-sm text-text-secondary">
      <input type="checkbox" data-testid="character-advanced" checked={advanced} onChange={(e) => setAdvanced(e.target.checked)} />
      {t('characterDetail.advancedMode')}
    </label>
  );

  return (
    <PanelFrame id="characters-panel" title={title} compact={compact}>
      {view === 'list' && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto">
          <ListHeader
            query={query}
            onQuery={setQuery}
            placeholder={t('characterList.search')}
            newLabel={t('characterList.add')}
            testid="characters"
            onNew={() => startEdit(emptyCharacter())}
          />
          {!seriesMode && linkSeries && (
            <SeriesImport
              testid="characters-import"
              options={importable(
                seriesCharacters.map((c) => ({ id: c.id!, name: [c.name, c.lastName].filter(Boolean).join(' ') })),
                characters.map((c) => c.seriesCharacterId),
              )}
              onImport={(id) => void importCharacter(id)}
            />
          )}
          {groups.length === 0 && <Empty title={t('characterList.noCharacters')} description={t('characterList.noCharactersDescription')} />}
          {groups.map((g) => (
            <div key={g.category} className="flex flex-col gap-2" data-testid={`character-group-${g.category}`}>
              <h3 className="text-xs font-semibold uppercase tracking-wide text-text-secondary">{t(`characterCategories.${g.category}`)}</h3>
              <ul className="flex flex-col gap-2">
                {g.items.map((c) => (
                  <Row
                    key={c.id}
                    testid="character-row"
                    title={`${c.name} ${c.lastName || t('characterList.noLastName')}`}
                    subtitle={`${c.title || t('characterList.noTitle')} · ${c.role || t('characterList.noRole')}`}
                    onClick={() => void open(c)}
                  />
                ))}
              </ul>
            </div>
          ))}
        </div>
      )}
      {view === 'detail' && selected && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="character-detail">
          <ViewBar onBack={() => setView('list')}>
            {advancedToggle}
            {!seriesMode && linkSeries && !selected.seriesCharacterId && (
              <button type="button" data-testid="character-export" className={quietButtonClass} onClick={() => void exportCharacter(selected)}>
                {t('characterDetail.exportToSeries')}
              </button>
            )}
            <DeleteButton testid="character-delete" label={t('characterDetail.deleteTitle')} onClick={() => setDeleting(selected)} />
            <button type="button" data-testid="character-edit" className={buttonClass} onClick={() => startEdit(selected)}>
              {t('common.edit')}
            </button>
          </ViewBar>
          <div className="flex items-center gap-3">
            <Portrait character={selected} />
            <div>
              <h3 className="text-lg font-semibold" data-testid="character-name-shown">
                {selected.name} {selected.lastName}
              </h3>
              <p className="text-sm text-text-secondary">
                {t(`characterCategories.${(kCharacterCategories as readonly string[]).includes(selected.category) ? (selected.category as 'none') : 'none'}`)}
                {selected.title ? ` · ${selected.title}` : ''}
              </p>
            </div>
          </div>
          <Shown label={t('characterDetail.role')} value={selected.role} />
          {advanced && (
            <>
              <h4 className="font-semibold">{t('characterDetail.identitySection')}</h4>
              <Shown label={t('characterDetail.nickname')} value={selected.nickname} />
              <Shown label={t('characterDetail.age')} value={selected.age === null || selected.age === undefined ? '' : String(selected.age)} />
              <Shown label={t('characterDetail.gender')} value={selected.gender} />
              <Shown label={t('characterDetail.species')} value={selected.species} />
              <Shown label={t('characterDetail.nationality')} value={selected.nationality} />
              <Shown label={t('characterDetail.status')} value={t(`characterStatus.${(kCharacterStatuses as readonly string[]).includes(selected.status) ? (selected.status as 'alive') : 'unknown'}`)} />
              <Shown label={t('characterDetail.residence')} value={selected.residence} />
              <ShownHeading title={t('characterDetail.historySection')} empty={!selected.biography && !selected.history} />
              <Shown label={t('characterDetail.biography')} value={selected.biography} />
              <Shown label={t('characterDetail.history')} value={selected.history} />
              <ShownHeading title={t('characterDetail.voiceSection')} empty={!selected.speechPattern && !selected.catchphrase} />
              <Shown label={t('characterDetail.speechPattern')} value={selected.speechPattern} />
              <Shown label={t('characterDetail.catchphrase')} value={selected.catchphrase} />
              <ShownHeading title={t('characterDetail.authorSection')} empty={!selected.notes} />
              <Shown label={t('characterDetail.notes')} value={selected.notes} />
            </>
          )}
          {attributeLists.map((l) =>
            selected.attributes[l].length > 0 ? (
              <div key={l} className="text-sm">
                <div className="text-text-secondary">{t(`characterAttributeLists.${l}`)}</div>
                <ul className="ml-4 list-disc">
                  {selected.attributes[l].map((a) => (
                    <li key={a.id} data-testid={`character-${l}-shown`}>
                      {a.name}
                    </li>
                  ))}
                </ul>
              </div>
            ) : null,
          )}
        </div>
      )}
      {view === 'edit' && draft && (
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="character-edit-view">
          <ViewBar
            onBack={() => {
              setDraft(backup);
              setView(backup?.id ? 'detail' : 'list');
            }}
          >
            {advancedToggle}
            <button
              type="button"
              className={quietButtonClass}
              onClick={() => {
                setDraft(backup);
                setView(backup?.id ? 'detail' : 'list');
              }}
            >
              {t('common.cancel')}
            </button>
            <button type="button" data-testid="character-save" className={buttonClass} onClick={() => void save()}>
              {t('common.save')}
            </button>
          </ViewBar>
          <h4 className="font-semibold">{t('characterDetail.basicInfo')}</h4>
          {text('name', t('characterDetail.name'), t('characterDetail.namePlaceholder'))}
          {text('lastName', t('characterDetail.lastName'), t('characterDetail.lastNamePlaceholder'))}
          <Field label={t('characterDetail.role')}>
            <select data-testid="character-category" className={inputClass} value={draft.category} onChange={(e) => setDraft({ ...draft, category: e.target.value })}>
              {kCharacterCategories.map((c) => (
                <option key={c} value={c}>
                  {t(`characterCategories.${c}`)}
                </option>
              ))}
            </select>
          </Field>
          {text('title', t('characterDetail.title'), t('characterDetail.titlePlaceholder'))}
          {text('role', t('characterDetail.roleFull'), t('characterDetail.roleFullPlaceholder'), true)}
          {advanced && (
            <>
              <h4 className="font-semibold">{t('characterDetail.identitySection')}</h4>
              {text('nickname', t('characterDetail.nickname'), t('characterDetail.nicknamePlaceholder'))}
              <Field label={t('characterDetail.age')}>
                <input
                  data-testid="character-age"
                  type="number"
                  className={inputClass}
                  value={draft.age ?? ''}
                  placeholder={t('characterDetail.agePlaceholder')}
                  onChange={(e) => setDraft({ ...draft, age: e.target.value === '' ? null : Number(e.target.value) })}
                />
              </Field>
              {text('gender', t('characterDetail.gender'), t('characterDetail.genderPlaceholder'))}
              {text('species', t('characterDetail.species'), t('characterDetail.speciesPlaceholder'))}
              {text('nationality', t('characterDetail.nationality'), t('characterDetail.nationalityPlaceholder'))}
              <Field label={t('characterDetail.status')}>
                <select data-testid="character-status" className={inputClass} value={draft.status} onChange={(e) => setDraft({ ...draft, status: e.target.value })}>
                  {kCharacterStatuses.map((s) => (
                    <option key={s} value={s}>
                      {t(`characterStatus.${s}`)}
                    </option>
                  ))}
                </select>
              </Field>
              {text('residence', t('characterDetail.residence'), t('characterDetail.residencePlaceholder'))}
              <h4 className="font-semibold">{t('characterDetail.historySection')}</h4>
              {text('biography', t('characterDetail.biography'), t('characterDetail.biographyPlaceholder'), true)}
              {text('history', t('characterDetail.history'), t('characterDetail.historyPlaceholder'), true)}
              <h4 className="font-semibold">{t('characterDetail.voiceSection')}</h4>
              {text('speechPattern', t('characterDetail.speechPattern'), t('characterDetail.speechPatternPlaceholder'))}
              {text('catchphrase', t('characterDetail.catchphrase'), t('characterDetail.catchphrasePlaceholder'))}
              <h4 className="font-semibold">{t('characterDetail.authorSection')}</h4>
              {text('notes', t('characterDetail.notes'), t('characterDetail.notesPlaceholder'), true)}
              {text('color', t('characterDetail.colorLabel'), t('characterDetail.colorPlaceholder'))}
            </>
          )}
          {(seriesMode && draft.id !== null ? [] : seriesMode ? (advanced ? ([...kBasicAttributeLists, 'relations'] as AttributeList[]) : kBasicAttributeLists) : attributeLists).map((l) => (
            <fieldset key={l} className="flex flex-col gap-2 rounded-lg border border-secondary p-2" data-testid={`character-list-${l}`}>
              <legend className="px-1 text-sm text-text-secondary">{t(`characterAttributeLists.${l}`)}</legend>
              {draft.attributes[l].map((a) => (
                <div key={a.id} className="flex items-center gap-2 text-sm">
                  <span className="flex-1">{a.name}</span>
                  <DeleteButton testid={`character-${l}-delete`} onClick={() => void removeAttribute(l, a)} />
                </div>
              ))}
              <AddByName testid={`character-${l}`} placeholder={t('characterSectionElement.newItem')} label="+" onAdd={(n) => addAttribute(l, n)} />
            </fieldset>
          ))}
        </div>
      )}
      {deleting && (
        <ConfirmDelete
          title={t('characterDetail.deleteTitle')}
          name={`${deleting.name} ${deleting.lastName}`}
          message={t('characterDetail.deleteMessage')}
          onCancel={() => setDeleting(null)}
          onConfirm={() => void remove(deleting)}
        />
      )}
    </PanelFrame>
  );
}

/** The character's picture, or a placeholder with the initial on the character's colour. */
function Portrait({ character }: { character: Character }) {
  const { t } = useTranslation();
  if (character.image) return <img src={character.image} alt={character.name} className="h-14 w-14 rounded-full object-cover" />;
  return (
    <div
      aria-label={t('characterList.unknownImage')}
      className="flex h-14 w-14 items-center justify-center rounded-full bg-secondary text-xl font-semibold text-text-primary"
      style={character.color ? { backgroundColor: character.color } : undefined}
    >
      {(character.name || '?').slice(0, 1).toUpperCase()}
    </div>
  );
}
