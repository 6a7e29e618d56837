// Characters, locations, spells, notes and worlds of a book. Ids of new elements may be left out.
import { callCommand } from '../callCommand';

// Characters
export function getCharacterList<T = unknown>(bookId: string) {
  return callCommand<T>('get_character_list', { data: { bookId } });
}
export function getCharacterAttributes<T = unknown>(characterId: string) {
  return callCommand<T>('get_character_attributes', { data: { characterId } });
}
export function createCharacter<T = unknown>(character: unknown, bookId: string, id?: string) {
  return callCommand<T>('create_character', { data: { character, bookId, id } });
}
export function addCharacterAttribute<T = unknown>(characterId: string, type: string, name: string, id?: string) {
  return callCommand<T>('add_character_attribute', { data: { characterId, type, name, id } });
}
export function deleteCharacterAttribute<T = unknown>(attributeId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('delete_character_attribute', { data: { attributeId, bookId, deletedAt } });
}
export function updateCharacter<T = unknown>(character: unknown) {
  return callCommand<T>('update_character', { data: { character } });
}
export function deleteCharacter<T = unknown>(characterId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('delete_character', { data: { characterId, bookId, deletedAt } });
}

// Locations
export function getAllLocations<T = unknown>(bookId: string) {
  return callCommand<T>('get_all_locations', { data: { bookId } });
}
export function addLocationSection<T = unknown>(
  locationName: string,
  bookId: string,
  id?: string,
  seriesLocationId?: string,
) {
  return callCommand<T>('add_location_section', { data: { locationName, bookId, id, seriesLocationId } });
}
export function addLocationElement<T = unknown>(locationId: string, elementName: string, id?: string) {
  return callCommand<T>('add_location_element', { data: { locationId, elementName, id } });
}
export function addLocationSubElement<T = unknown>(elementId: string, subElementName: string, id?: string) {
  return callCommand<T>('add_location_sub_element', { data: { elementId, subElementName, id } });
}
export function updateLocations<T = unknown>(locations: unknown) {
  return callCommand<T>('update_locations', { data: { locations } });
}
export function deleteLocationSection<T = unknown>(locationId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('delete_location_section', { data: { locationId, bookId, deletedAt } });
}
export function deleteLocationElement<T = unknown>(elementId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('delete_location_element', { data: { elementId, bookId, deletedAt } });
}
export function deleteLocationSubElement<T = unknown>(subElementId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('delete_location_sub_element', { data: { subElementId, bookId, deletedAt } });
}

// Spells
export function getSpellList<T = unknown>(bookId: string) {
  return callCommand<T>('get_spell_list', { data: { bookId } });
}
export function getSpellDetail<T = unknown>(spellId: string) {
  return callCommand<T>('get_spell_detail', { data: { spellId } });
}
export function createSpell<T = unknown>(bookId: string, spell: unknown) {
  return callCommand<T>('create_spell', { data: { bookId, spell } });
}
export function updateSpell<T = unknown>(spellId: string, spell: unknown) {
  return callCommand<T>('update_spell', { data: { spellId, spell } });
}
export function deleteSpell<T = unknown>(spellId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('delete_spell', { data: { spellId, bookId, deletedAt } });
}
export function createSpellTag<T = unknown>(bookId: string, name: string, color: string, id?: string) {
  return callCommand<T>('create_spell_tag', { data: { bookId, name, color, id } });
}
export function updateSpellTag<T = unknown>(tagId: string, name: string, color: string) {
  return callCommand<T>('update_spell_tag', { data: { tagId, name, color } });
}
export function deleteSpellTag<T = unknown>(tagId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('delete_spell_tag', { data: { tagId, bookId, deletedAt } });
}

// Notes: owned by a book or a series (`ownerType`, `ownerId`).
/** A book outside any series sends `seriesId` as null, never as a missing key. */
export function getNoteList<T = unknown>(bookId: string, seriesId?: string | null) {
  return callCommand<T>('get_note_list', { data: { bookId, seriesId: seriesId ?? null } });
}
export function getNoteDetail<T = unknown>(noteId: string) {
  return callCommand<T>('get_note_detail', { data: { noteId } });
}
export function createNote<T = unknown>(
  ownerType: string,
  ownerId: string,
  title: string,
  content: unknown,
  tags: unknown,
) {
  return callCommand<T>('create_note', { data: { ownerType, ownerId, title, content, tags } });
}
export function updateNote<T = unknown>(noteId: string, title: string, content: unknown, tags: unknown) {
  return callCommand<T>('update_note', { data: { noteId, title, content, tags } });
}
export function moveNote<T = unknown>(noteId: string, ownerType: string, ownerId: string) {
  return callCommand<T>('move_note', { data: { noteId, ownerType, ownerId } });
}
export function deleteNote<T = unknown>(noteId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('delete_note', { data: { noteId, bookId, deletedAt } });
}
export function createNoteTag<T = unknown>(ownerType: string, ownerId: string, name: string, color: string) {
  return callCommand<T>('create_note_tag', { data: { ownerType, ownerId, name, color } });
}
export function updateNoteTag<T = unknown>(tagId: string, name: string, color: string) {
  return callCommand<T>('update_note_tag', { data: { tagId, name, color } });
}
export function deleteNoteTag<T = unknown>(tagId: string, ownerType: string, ownerId: string, deletedAt: number) {
  return callCommand<T>('delete_note_tag', { data: { tagId, ownerType, ownerId, deletedAt } });
}

// Worlds
export function getWorlds<T = unknown>(bookId: string) {
  return callCommand<T>('get_worlds', { data: { bookId } });
}
export function addWorld<T = unknown>(bookId: string, worldName: string, id?: string, seriesWorldId?: string) {
  return callCommand<T>('add_world', { data: { bookId, worldName, id, seriesWorldId } });
}
export function addWorldElement<T = unknown>(worldId: string, elementName: string, elementType: unknown, id?: string) {
  return callCommand<T>('add_world_element', { data: { worldId, elementName, elementType, id } });
}
export function removeWorldElement<T = unknown>(elementId: string, bookId: string, deletedAt: number) {
  return callCommand<T>('remove_world_element', { data: { elementId, bookId, deletedAt } });
}
export function updateWorld<T = unknown>(world: unknown) {
  return callCommand<T>('update_world', { data: { world } });
}
