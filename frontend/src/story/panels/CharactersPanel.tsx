// The characters panel: a book's characters (book settings dialog and right bar) or a series' own
// (series settings dialog), grouped by category, with the eighteen attribute lists of a book
// character (two always, sixteen in advanced mode).
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { AttributeName, CharacterProps, CharacterPropsPost, SeriesCharacterPropsPost } from '../../api/commands';
import { useCharacterData } from '../../data/characters';
import { isFailure } from '../../data/path';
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
import { ElementViews, panelEntries, useElementPanel, type PanelReads } from './elementPanel';
import { DeleteButton, Field, inputClass, Row, Shown, ShownHeading, TextInput } from './ui';

type Attribute = { id: string; name: string };
type Attributes = Record<AttributeList, Attribute[]>;
type Character = Omit<CharacterProps, 'id'> & { id: string | null; attributes: Attributes };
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

export const { Book: CharactersPanel, Right: CharactersRightPanel, Series: SeriesCharactersPanel } = panelEntries(Characters);

const reads: PanelReads<Character, ReturnType<typeof useCharacterData>> = {
  tool: 'characters',
  readFailure: 'common.unknownError',
  book: async (data, bookId) => {
    const answer = await data.getCharacters(bookId);
    return { list: answer.characters.map(fromList), enabled: answer.enabled };
  },
  series: async (series) => ({ list: (await series.getCharacters()).map(fromList) }),
};

function Characters({ seriesId, compact }: { seriesId?: string; compact?: boolean }) {
  const bookData = useCharacterData();
  const p = useElementPanel<Character, Character, Character, typeof bookData>(reads, bookData, seriesId);
  const { t, seriesMode, linkSeries, series, bookId, fail, succeed, list, setList, draft, setDraft, setBackup, setView } = p;
  const [selected, setSelected] = useState<Character | null>(null);
  const [advanced, setAdvanced] = useState(false);

  const groups = useMemo(() => groupByCategory(list.filter((c) => matchesSearch(p.query, c.name, c.lastName))), [list, p.query]);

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
    const source = p.seriesList.find((c) => c.id === seriesCharacterId);
    if (!source) return;
    try {
      const copy: Character = { ...source, id: null, seriesCharacterId: source.id, attributes: noAttributes() };
      const id = await bookData.createCharacter(bookRecord(copy, false), bookId);
      if (isFailure(id)) return fail(null, 'characterComponent.importError');
      p.setBookList((l) => [...l, { ...copy, id }]);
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
      p.setBookList((l) => l.map((x) => (x.id === c.id ? { ...x, seriesCharacterId: id } : x)));
      setSelected(linked);
      succeed(t('characterComponent.exportSuccess'));
      void p.loadSeries();
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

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
    <ElementViews
      panel={p}
      id="characters-panel"
      title={seriesMode ? t('seriesSetting.characters') : t('bookSettingOption.characters')}
      compact={compact}
      off={{ title: t('characterComponent.enableTool'), description: t('characterComponent.enableToolDescription') }}
      name="character"
      testid="characters"
      list={{
        search: t('characterList.search'),
        newLabel: t('characterList.add'),
        onNew: () => p.startEdit(emptyCharacter(), null),
        importable:
          !seriesMode && linkSeries
            ? {
                options: importable(
                  p.seriesList.map((c) => ({ id: c.id!, name: [c.name, c.lastName].filter(Boolean).join(' ') })),
                  p.bookList.map((c) => c.seriesCharacterId),
                ),
                onImport: (id) => void importCharacter(id),
              }
            : null,
        empty: { title: t('characterList.noCharacters'), description: t('characterList.noCharactersDescription'), shown: groups.length === 0 },
        body: groups.map((g) => (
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
        )),
      }}
      detail={{
        shown: !!selected,
        extra: advancedToggle,
        exportTo:
          selected && !seriesMode && linkSeries && !selected.seriesCharacterId
            ? { label: t('characterDetail.exportToSeries'), onExport: () => void exportCharacter(selected) }
            : null,
        onDelete: { label: t('characterDetail.deleteTitle'), onClick: () => p.setDeleting(selected) },
        onEdit: () => selected && p.startEdit(selected),
        body: selected && (
          <>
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
          </>
        ),
      }}
      edit={{
        extra: advancedToggle,
        onSave: () => void save(),
        body: draft && (
          <>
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
                  <DeleteButton testid={`character-${l}-delete`} label={t('common.removeNamed', { name: a.name })} onClick={() => void removeAttribute(l, a)} />
                </div>
              ))}
              <AddByName
                testid={`character-${l}`}
                placeholder={t('characterSectionElement.newItem')}
                label="+"
                name={{ field: t('a11y.newInList', { list: t(`characterAttributeLists.${l}`) }), button: t('a11y.addToList', { list: t(`characterAttributeLists.${l}`) }) }}
                onAdd={(n) => addAttribute(l, n)}
              />
            </fieldset>
          ))}
          </>
        ),
      }}
      confirm={
        p.deleting && {
          title: t('characterDetail.deleteTitle'),
          name: `${p.deleting.name} ${p.deleting.lastName}`,
          message: t('characterDetail.deleteMessage'),
          onCancel: () => p.setDeleting(null),
          onConfirm: () =>
            void p.removeItem(p.deleting!.id, (id) => (seriesMode ? series.deleteCharacter(id) : bookData.deleteCharacter(id, bookId)), 'characterComponent.errorDeleteCharacter', {
              success: 'characterComponent.successDelete',
            }),
        }
      }
    />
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
