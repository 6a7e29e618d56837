// The operations of the screens that write what a writer types (a chapter's text, characters,
// notes, a series' characters), each on both paths with its mirror: what the hooks of
// chapterContent.ts, characters.ts, notes.ts and seriesElements.ts run, and what the tests'
// machines run to edit as the window does. Free of React.
import type { CharacterAttributeGroup, CharacterPropsPost, SeriesCharacterPropsPost } from '../api/commands';
import type { PathOp } from './runPath';

/** A writing-service request by its table key (the window's adds the token and the language). */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type OpApi = (key: any, input: any) => Promise<any>;
/** A back-end command with its arguments. */
export type OpInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;
export interface OpDeps {
  api: OpApi;
  invoke: OpInvoke;
}

export interface ChapterSave {
  chapterId: string;
  version: number;
  /** The document object (stored as its JSON text). */
  content: unknown;
  /** The characters count of the document's plain text. */
  totalWordCount: number;
  /** Active writing seconds since the last save; the service keeps them. */
  currentTime: number;
}

/** Saving a version's text; `send` is the service request (sent without a language). */
export function chapterSaveOp(save: ChapterSave, { invoke, send }: { invoke: OpInvoke; send: OpApi }): PathOp<boolean> {
  const { chapterId, version, content, totalWordCount, currentTime } = save;
  const online = { chapterId, version, content, totalWordCount, currentTime };
  return {
    local: () => invoke('save_chapter_content', { data: { chapterId, version, content, totalWordCount, contentId: '' } }) as Promise<boolean>,
    service: () => send('POST chapter/content', online),
    // The service now holds exactly this text: the local copy records it as exchanged.
    mirror: { channel: 'save_chapter_content', data: { ...online, synced: true } },
  };
}

export function characterOps({ api, invoke }: OpDeps) {
  return {
    create: (character: CharacterPropsPost, bookId: string): PathOp<string> => ({
      local: () => invoke('create_character', { data: { character, bookId } }) as Promise<string>,
      service: () => api('POST character/add', { bookId, character }),
      // The form's entries became attributes of their own ids on the service.
      readBack: async (id) => ({
        characters: [id],
        characterAttributes: ((await api('GET character/attribute', { characterId: id })) as CharacterAttributeGroup[]).flatMap((g) => g.values.map((v) => v.id)),
      }),
    }),
    update: (character: CharacterPropsPost): PathOp<boolean> => ({
      local: () => invoke('update_character', { data: { character } }) as Promise<boolean>,
      service: () => api('POST character/update', { character }),
      readBack: () => ({ characters: character.id ? [character.id] : [] }),
    }),
    remove: (characterId: string, bookId: string, deletedAt: number): PathOp<boolean> => ({
      local: () => invoke('delete_character', { data: { characterId, bookId, deletedAt } }) as Promise<boolean>,
      service: () => api('DELETE character/delete', { characterId }),
      mirror: { channel: 'delete_character', data: { characterId, bookId, deletedAt } },
    }),
    addAttribute: (characterId: string, type: string, name: string): PathOp<string> => ({
      local: () => invoke('add_character_attribute', { data: { characterId, type, name } }) as Promise<string>,
      service: () => api('POST character/attribute/add', { characterId, type, name }),
      readBack: (id) => ({ characterAttributes: [id] }),
    }),
    removeAttribute: (attributeId: string, bookId: string, deletedAt: number): PathOp<boolean> => ({
      local: () => invoke('delete_character_attribute', { data: { attributeId, bookId, deletedAt } }) as Promise<boolean>,
      service: () => api('DELETE character/attribute/delete', { attributeId }),
      mirror: { channel: 'delete_character_attribute', data: { attributeId, bookId, deletedAt } },
    }),
  };
}

export type NoteOwner = 'book' | 'series';

export interface NoteFields {
  title: string;
  content: string;
  tags: string[];
}

/** A note belongs to the book or to its series; either is read back by its id. */
export function noteOps({ api, invoke }: OpDeps) {
  return {
    create: (ownerType: NoteOwner, ownerId: string, note: NoteFields): PathOp<string> => ({
      local: () => invoke('create_note', { data: { ownerType, ownerId, ...note } }) as Promise<string>,
      service: () => api('POST note/add', { ownerType, ownerId, ...note }),
      readBack: (id) => ({ notes: [id] }),
    }),
    update: (id: string, note: NoteFields): PathOp<boolean> => ({
      local: () => invoke('update_note', { data: { noteId: id, ...note } }) as Promise<boolean>,
      service: () => api('PUT note/update', { id, ...note }),
      readBack: () => ({ notes: [id] }),
    }),
    move: (noteId: string, ownerType: NoteOwner, ownerId: string): PathOp<boolean> => ({
      local: () => invoke('move_note', { data: { noteId, ownerType, ownerId } }) as Promise<boolean>,
      service: () => api('PATCH note/move', { noteId, ownerType, ownerId }),
      readBack: () => ({ notes: [noteId] }),
    }),
    remove: (noteId: string, bookId: string, deletedAt: number): PathOp<boolean> => ({
      local: () => invoke('delete_note', { data: { noteId, bookId, deletedAt } }) as Promise<boolean>,
      service: () => api('DELETE note/delete', { noteId, bookId }),
      mirror: { channel: 'delete_note', data: { noteId, bookId, deletedAt } },
    }),
  };
}

/** A series' own characters; read back into the series kept here. */
export function seriesCharacterOps(seriesId: string, { api, invoke }: OpDeps) {
  return {
    add: (character: SeriesCharacterPropsPost): PathOp<string> => ({
      local: () => invoke('add_series_character', { data: { seriesId, character } }) as Promise<string>,
      service: () => api('POST series/character/add', { seriesId, character }),
      // Entries of the form come with the next exchange: the service names none of their ids.
      readBack: (id) => ({ characters: [id] }),
    }),
    update: (character: SeriesCharacterPropsPost & { id: string }): PathOp<boolean> => ({
      local: () => invoke('update_series_character', { data: { character } }) as Promise<boolean>,
      service: () => api('PATCH series/character/update', { characterId: character.id, character }),
      readBack: () => ({ characters: [character.id] }),
    }),
    addAttribute: (characterId: string, type: string, name: string): PathOp<string> => ({
      local: () => invoke('add_series_character_attribute', { data: { characterId, type, name } }) as Promise<string>,
      service: () => api('POST series/character/attribute/add', { characterId, type, name }),
      readBack: (id) => ({ characterAttributes: [id] }),
    }),
  };
}
