// A series' own characters, locations, worlds and spells (the series settings dialog, and the lists
// a book's panels read to import and compare), and the push of one linked field to the series.
// Series elements go to the local store where the series is kept only here or offline; online, for
// a series also kept here, the rows changed are read back from the service into the local copy.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import { callCommand } from '../api/callCommand';
import type {
  SeriesCharacterProps,
  SeriesCharacterPropsPost,
  SeriesLocationProps,
  SeriesSpellDetail,
  SeriesSpellListResult,
  SeriesSyncUploadResult,
  SeriesWorldProps,
  SeriesWorldUpdateProps,
} from '../api/commands';
import { seriesCharacterOps } from './editOps';
import { locationRows } from './locations';
import { useBookOp, useSeriesOp, useServiceApi } from './path';
import { useTellCopies } from '../sync/SyncContext';
import type { TagItem, TagOps } from './tags';

/** The spell fields both sides take flat. */
export interface SeriesSpellFields {
  name: string;
  description: string | null;
  appearance: string | null;
  tags: string[];
  powerLevel: string | null;
  components: string | null;
  limitations: string | null;
  notes: string | null;
}

// Each series character as the dialog last read or saved it: what a change is made on.
const characterRead = new Map<string, Record<string, unknown>>();
const scalarFields = (row: object) => Object.fromEntries(Object.entries(row).filter(([, v]) => v === null || typeof v !== 'object'));

export function useSeriesElementData(seriesId: string | null) {
  const run = useSeriesOp(seriesId);
  const api = useServiceApi();
  const tell = useTellCopies();
  return useMemo(() => {
    const sid = seriesId ?? '';
    const characters = seriesCharacterOps(sid, { api, invoke: callCommand, tell });
    const del = <K extends string>(command: K, key: string, id: string) => {
      const deletedAt = nowSeconds();
      return callCommand(command, { data: { [key]: id, deletedAt } }) as Promise<boolean>;
    };
    return {
      // Worlds
      getWorlds: (): Promise<SeriesWorldProps[]> =>
        run({ local: () => callCommand('get_series_world_list', { data: { seriesId: sid } }), service: () => api('GET series/world/list', { seriesid: sid }) }),
      addWorld: (name: string): Promise<string> =>
        run({ local: () => callCommand('add_series_world', { data: { seriesId: sid, name } }), service: () => api('POST series/world/add', { seriesId: sid, name }), readBack: (id) => ({ worlds: [id] }) }),
      updateWorld: (worldId: string, world: SeriesWorldUpdateProps): Promise<boolean> =>
        run({
          local: () => callCommand('update_series_world', { data: { worldId, world } }),
          service: () => api('PATCH series/world/update', { worldId, ...world }),
          readBack: () => ({ worlds: [worldId] }),
        }),
      addWorldElement: (worldId: string, elementType: number, name: string): Promise<string> =>
        run({
          local: () => callCommand('add_series_world_element', { data: { worldId, elementType, name } }),
          service: () => api('POST series/world/element/add', { worldId, elementType, name }),
          readBack: (id) => ({ worldElements: [id] }),
        }),
      deleteWorldElement: (elementId: string): Promise<boolean> =>
        run({ local: () => del('delete_series_world_element', 'elementId', elementId), service: () => api('DELETE series/world/element/delete', { elementId }) }),

      // Locations
      getLocations: (): Promise<SeriesLocationProps[]> =>
        run({
          local: () => callCommand('get_series_location_list', { data: { seriesId: sid } }),
          service: () => api('GET series/location/list', { seriesid: sid }),
        }),
      addSection: (name: string): Promise<string> =>
        run({
          local: () => callCommand('add_series_location_section', { data: { seriesId: sid, name } }),
          service: () => api('POST series/location/section/add', { seriesId: sid, name }),
          readBack: (id) => ({ locations: [id] }),
        }),
      addElement: (locationId: string, name: string): Promise<string> =>
        run({
          local: () => callCommand('add_series_location_element', { data: { locationId, name } }),
          service: () => api('POST series/location/element/add', { locationId, name }),
          readBack: (id) => ({ locationElements: [id] }),
        }),
      addSubElement: (elementId: string, name: string): Promise<string> =>
        run({
          local: () => callCommand('add_series_location_sub_element', { data: { elementId, name } }),
          service: () => api('POST series/location/sub-element/add', { elementId, name }),
          readBack: (id) => ({ locationSubElements: [id] }),
        }),
      /** The edit view's save: the series' own sections, never the book's. */
      updateLocations: (locations: SeriesLocationProps[]): Promise<boolean> =>
        run({
          local: () => callCommand('update_series_locations', { data: { locations } }),
          service: () => api('PUT series/location/update', { locations }),
          readBack: () => locationRows(locations as never),
        }),
      deleteSection: (locationId: string): Promise<boolean> =>
        run({ local: () => del('delete_series_location', 'locationId', locationId), service: () => api('DELETE series/location/delete', { locationId }) }),
      deleteElement: (elementId: string): Promise<boolean> =>
        run({
          local: () => del('delete_series_location_element', 'elementId', elementId),
          service: () => api('DELETE series/location/element/delete', { elementId }),
        }),
      deleteSubElement: (subElementId: string): Promise<boolean> =>
        run({
          local: () => del('delete_series_location_sub_element', 'subElementId', subElementId),
          service: () => api('DELETE series/location/sub-element/delete', { subElementId }),
        }),

      // Characters
      getCharacters: (): Promise<SeriesCharacterProps[]> =>
        run({
          local: () => callCommand('get_series_character_list', { data: { seriesId: sid } }) as Promise<SeriesCharacterProps[]>,
          service: () => api('GET series/character/list', { seriesid: sid }),
        }).then((list) => {
          for (const c of Array.isArray(list) ? list : []) if (c?.id) characterRead.set(c.id, scalarFields(c));
          return list;
        }),
      addCharacter: (character: SeriesCharacterPropsPost): Promise<string> => run(characters.add(character)),
      updateCharacter: (character: SeriesCharacterPropsPost & { id: string }): Promise<boolean> =>
        run(characters.update(character, characterRead.get(character.id))).then((done) => {
          // What the dialog shows now: the next change is made on it.
          if (done) characterRead.set(character.id, { ...characterRead.get(character.id), ...scalarFields(character) });
          return done;
        }),
      deleteCharacter: (characterId: string): Promise<boolean> =>
        run({ local: () => del('delete_series_character', 'characterId', characterId), service: () => api('DELETE series/character/delete', { characterId }) }),
      addCharacterAttribute: (characterId: string, type: string, name: string): Promise<string> => run(characters.addAttribute(characterId, type, name)),
      deleteCharacterAttribute: (attributeId: string): Promise<boolean> =>
        run({
          local: () => del('delete_series_character_attribute', 'attributeId', attributeId),
          service: () => api('DELETE series/character/attribute/delete', { attributeId }),
        }),

      // Spells
      getSpells: (): Promise<SeriesSpellListResult> =>
        run({ local: () => callCommand('get_series_spell_list', { data: { seriesId: sid } }), service: () => api('GET series/spell/list', { seriesid: sid }) }),
      getSpell: (spellId: string): Promise<SeriesSpellDetail> =>
        run({ local: () => callCommand('get_series_spell_detail', { data: { spellId } }), service: () => api('GET series/spell/detail', { spellid: spellId }) }),
      addSpell: (spell: SeriesSpellFields): Promise<string> =>
        run({
          local: () => callCommand('add_series_spell', { data: { seriesId: sid, ...spell } }),
          service: () => api('POST series/spell/add', { seriesId: sid, ...spell }),
          readBack: (id) => ({ spells: [id] }),
        }),
      updateSpell: (spellId: string, spell: SeriesSpellFields): Promise<boolean> =>
        run({
          local: () => callCommand('update_series_spell', { data: { spellId, ...spell } }),
          service: () => api('PUT series/spell/update', { id: spellId, ...spell }),
          readBack: () => ({ spells: [spellId] }),
        }),
      deleteSpell: (spellId: string): Promise<boolean> =>
        run({ local: () => del('delete_series_spell', 'spellId', spellId), service: () => api('DELETE series/spell/delete', { spellId }) }),
    };
  }, [run, api, seriesId, tell]);
}

/** The series' spell tags for the picker and manager; a new tag answers only its id. */
export function useSeriesSpellTagOps(seriesId: string): TagOps {
  const run = useSeriesOp(seriesId);
  const api = useServiceApi();
  return useMemo(
    () => ({
      create: async (name: string, color: string): Promise<TagItem> => {
        const id = await run({
          local: () => callCommand('add_series_spell_tag', { data: { seriesId, name, color } }),
          service: () => api('POST series/spell/tag/add', { seriesId, name, color }),
        });
        return { id, name, color };
      },
      update: (tagId: string, name: string, color: string) =>
        run({
          local: () => callCommand('update_series_spell_tag', { data: { tagId, name, color } }),
          service: () => api('PUT series/spell/tag/update', { tagId, name, color }),
        }),
      remove: (tagId: string) =>
        run({
          local: () => callCommand('delete_series_spell_tag', { data: { tagId, deletedAt: nowSeconds() } }),
          service: () => api('DELETE series/spell/tag/delete', { tagId }),
        }),
    }),
    [run, api, seriesId],
  );
}

export type SyncType = 'world' | 'spell';

/**
 * Pushes one linked field of a book element to its series (and the series' other linked books):
 * locally offline or for a book kept only here, else `series/propagate`, mirrored for a book kept
 * on both sides. Both sides take the kind as `syncType`.
 */
export function useFieldPush() {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () =>
      (syncType: SyncType, bookElementId: string, field: string, value: string): Promise<SeriesSyncUploadResult> => {
        const data = { syncType, bookElementId, field, value };
        return run({
          local: () => callCommand('series_sync_upload', { data }),
          service: () => api('POST series/propagate', { type: syncType, ...data }),
          mirror: { channel: 'series_sync_upload', data },
        });
      },
    [run, api],
  );
}
