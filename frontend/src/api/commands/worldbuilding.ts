// Characters, locations, spells, notes and worlds of a book. Ids of new elements may be left out.
import { callCommand } from '../callCommand';
import type { CharacterPropsPost, LocationProps, SpellData, WorldProps } from './types';

// Characters
export function getCharacterList(bookId: string) {
  return callCommand('get_character_list', { data: { bookId } });
}
export function getCharacterAttributes(characterId: string) {
  return callCommand('get_character_attributes', { data: { characterId } });
}
export function createCharacter(character: CharacterPropsPost, bookId: string, id?: string) {
  return callCommand('create_character', { data: { character, bookId, id } });
}
export function addCharacterAttribute(characterId: string, type: string, name: string, id?: string) {
  return callCommand('add_character_attribute', { data: { characterId, type, name, id } });
}
export function deleteCharacterAttribute(attributeId: string, bookId: string, deletedAt: number) {
  return callCommand('delete_character_attribute', { data: { attributeId, bookId, deletedAt } });
}
export function updateCharacter(character: CharacterPropsPost) {
  return callCommand('update_character', { data: { character } });
}
export function deleteCharacter(characterId: string, bookId: string, deletedAt: number) {
  return callCommand('delete_character', { data: { characterId, bookId, deletedAt } });
}

// Locations
export function getAllLocations(bookId: string) {
  return callCommand('get_all_locations', { data: { bookId } });
}
export function addLocationSection(
  locationName: string,
  bookId: string,
  id?: string,
  seriesLocationId?: string,
) {
  return callCommand('add_location_section', { data: { locationName, bookId, id, seriesLocationId } });
}
export function addLocationElement(locationId: string, elementName: string, id?: string) {
  return callCommand('add_location_element', { data: { locationId, elementName, id } });
}
export function addLocationSubElement(elementId: string, subElementName: string, id?: string) {
  return callCommand('add_location_sub_element', { data: { elementId, subElementName, id } });
}
export function updateLocations(locations: LocationProps[]) {
  return callCommand('update_locations', { data: { locations } });
}
export function deleteLocationSection(locationId: string, bookId: string, deletedAt: number) {
  return callCommand('delete_location_section', { data: { locationId, bookId, deletedAt } });
}
export function deleteLocationElement(elementId: string, bookId: string, deletedAt: number) {
  return callCommand('delete_location_element', { data: { elementId, bookId, deletedAt } });
}
export function deleteLocationSubElement(subElementId: string, bookId: string, deletedAt: number) {
  return callCommand('delete_location_sub_element', { data: { subElementId, bookId, deletedAt } });
}

// Spells
export function getSpellList(bookId: string) {
  return callCommand('get_spell_list', { data: { bookId } });
}
export function getSpellDetail(spellId: string) {
  return callCommand('get_spell_detail', { data: { spellId } });
}
export function createSpell(bookId: string, spell: SpellData) {
  return callCommand('create_spell', { data: { bookId, spell } });
}
export function updateSpell(spellId: string, spell: SpellData) {
  return callCommand('update_spell', { data: { spellId, spell } });
}
export function deleteSpell(spellId: string, bookId: string, deletedAt: number) {
  return callCommand('delete_spell', { data: { spellId, bookId, deletedAt } });
}
export function createSpellTag(bookId: string, name: string, color: string, id?: string) {
  return callCommand('create_spell_tag', { data: { bookId, name, color, id } });
}
export function updateSpellTag(tagId: string, name: string, color: string) {
  return callCommand('update_spell_tag', { data: { tagId, name, color } });
}
export function deleteSpellTag(tagId: string, bookId: string, deletedAt: number) {
  return callCommand('delete_spell_tag', { data: { tagId, bookId, deletedAt } });
}

// Notes: owned by a book or a series (`ownerType`, `ownerId`).
/** A book outside any series sends `seriesId` as null, never as a missing key. */
export function getNoteList(bookId: string, seriesId?: string | null) {
  return callCommand('get_note_list', { data: { bookId, seriesId: seriesId ?? null } });
}
export function getNoteDetail(noteId: string) {
  return callCommand('get_note_detail', { data: { noteId } });
}
export function createNote(
  ownerType: string,
  ownerId: string,
  title: string,
  content: string,
  tags: string[],
) {
  return callCommand('create_note', { data: { ownerType, ownerId, title, content, tags } });
}
export function updateNote(noteId: string, title: string, content: string, tags: string[]) {
  return callCommand('update_note', { data: { noteId, title, content, tags } });
}
export function moveNote(noteId: string, ownerType: string, ownerId: string) {
  return callCommand('move_note', { data: { noteId, ownerType, ownerId } });
}
export function deleteNote(noteId: string, bookId: string, deletedAt: number) {
  return callCommand('delete_note', { data: { noteId, bookId, deletedAt } });
}
export function createNoteTag(ownerType: string, ownerId: string, name: string, color: string) {
  return callCommand('create_note_tag', { data: { ownerType, ownerId, name, color } });
}
export function updateNoteTag(tagId: string, name: string, color: string) {
  return callCommand('update_note_tag', { data: { tagId, name, color } });
}
export function deleteNoteTag(tagId: string, ownerType: string, ownerId: string, deletedAt: number) {
  return callCommand('delete_note_tag', { data: { tagId, ownerType, ownerId, deletedAt } });
}

// Worlds
export function getWorlds(bookId: string) {
  return callCommand('get_worlds', { data: { bookId } });
}
export function addWorld(bookId: string, worldName: string, id?: string, seriesWorldId?: string) {
  return callCommand('add_world', { data: { bookId, worldName, id, seriesWorldId } });
}
export function addWorldElement(worldId: string, elementName: string, elementType: string, id?: string) {
  return callCommand('add_world_element', { data: { worldId, elementName, elementType, id } });
}
export function removeWorldElement(elementId: string, bookId: string, deletedAt: number) {
  return callCommand('remove_world_element', { data: { elementId, bookId, deletedAt } });
}
export function updateWorld(world: WorldProps) {
  return callCommand('update_world', { data: { world } });
}
