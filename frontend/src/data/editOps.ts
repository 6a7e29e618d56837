// The operations of the screens that write what a writer types (a chapter's text, characters,
// notes, a series' characters), each on both paths with its mirror: what the hooks of
// chapterContent.ts, characters.ts, notes.ts and seriesElements.ts run, and what the tests'
// machines run to edit as the window does. Free of React.
import type { CharacterAttributeGroup, CharacterPropsPost, SeriesCharacterPropsPost } from '../api/commands';
import { toldCopy, type ListedCopy, type TextConflict } from '../sync/compare';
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
  /** The version's text as the editor read it (its JSON text): the text this one was typed on. */
  read?: string;
  /** The texts of the version this window saved since it read it, newest last. */
  saved?: readonly string[];
  /** The chapter's title, for a message. */
  title?: string;
}

/**
 * What an online write of a text says its writer had seen: the digest of the text it was typed on,
 * and the texts this machine held of it before (its own, its base, those it came after here).
 */
export interface TypedOn {
  typedOn: string;
  typedOver: string[];
}

/** A service's answer to a write that carried its digest; a service of an earlier release answers `true`. */
export interface MetAnswer {
  stored: true;
  /** The copies it kept of texts the writer had not seen, one message each. */
  textConflicts: ListedCopy[];
  /** Those copies, to be read back here at once. */
  sendBack: { chapters?: string[]; chapterContents?: string[]; notes?: string[] };
}

export function metTypedOn(answer: unknown): answer is MetAnswer {
  return typeof answer === 'object' && answer !== null && (answer as { stored?: unknown }).stored === true;
}

/** Tells the writer of the copies a write kept (one message per copy). */
export type TellCopies = (copies: TextConflict[]) => void;

interface TextsSeen {
  held: string[];
  read: string[];
  typedOver?: string[];
  stored?: string[];
}

/** What the back end says of `read` and of the row; null when it cannot tell. */
async function textsSeenOf(invoke: OpInvoke, row: { chapterId: string; version: number } | { noteId: string }, read: unknown[]): Promise<TextsSeen | null> {
  const ask = (withRow: boolean) =>
    invoke('texts_seen', {
      data: { ...(withRow ? ('version' in row ? { chapterId: row.chapterId } : row) : {}), read: read.map((r) => ('version' in row ? { version: row.version, content: r } : r)) },
    }) as Promise<TextsSeen>;
  // A store that cannot be opened still digests what the window read.
  const seen = await ask(true).catch(() => ask(false).catch(() => null));
  return seen && Array.isArray(seen.read) && typeof seen.read[0] === 'string' ? seen : null;
}

/**
 * The digests of `read` (the first: the text typed on) and what the write was typed over: the rest
 * of `read` (what this window showed and saved) and this machine's own texts of the row (for a
 * chapter, the entries of `version`). A text the store received and no screen showed is none of
 * them: the service keeps it as a copy. Null when the back end cannot tell (the write then goes as
 * an older release's did).
 */
function typedOnFrom(seen: TextsSeen | null, row: { chapterId: string; version: number } | { noteId: string }, reads = seen?.read.length ?? 0): TypedOn | null {
  if (!seen) return null;
  const prefix = 'version' in row ? `${row.version}:` : '';
  const own = (seen.typedOver ?? []).filter((e) => e.startsWith(prefix)).map((e) => e.slice(prefix.length));
  const typedOn = seen.read[0];
  return { typedOn, typedOver: [...new Set([...seen.read.slice(1, reads), ...own])].filter((d) => d !== typedOn) };
}

async function typedOnOf(invoke: OpInvoke, row: { chapterId: string; version: number } | { noteId: string }, read: unknown[]): Promise<TypedOn | null> {
  return typedOnFrom(await textsSeenOf(invoke, row, read), row);
}

/**
 * What a deletion of a row kept here says its machine had seen of the row's texts, as its deletion
 * record would (`seenTexts`), with the texts the window read of it; null for a row this store does
 * not hold (a book kept only on the service: the deletion says nothing, as an older release's).
 */
export async function seenTextsOf(invoke: OpInvoke, row: { chapterId: string } | { noteId: string } | { bookId: string }, read: { version?: number; content: unknown; title?: string }[]): Promise<string[] | null> {
  const seen = (await invoke('texts_seen', { data: { ...row, read } }).catch(() => null)) as TextsSeen | null;
  if (!seen || !Array.isArray(seen.held) || seen.held.length === 0) return null;
  const reads = (seen.read ?? []).map((d, i) => ('chapterId' in row ? `${read[i].version}:${d}` : d));
  return [...new Set([...seen.held, ...reads])];
}

/** A deletion's answer lists the copies the service kept of texts its machine had not seen. */
export function tellKept(answer: unknown, tell?: TellCopies): void {
  const kept = (answer as { keptCopies?: unknown } | null)?.keptCopies;
  if (!Array.isArray(kept) || kept.length === 0) return;
  tell?.(told(kept).map((c) => ({ ...c, here: true })));
}

/** The copies an answer lists, as the writer is told of them. */
function told(listed: unknown[], deleted = true): TextConflict[] {
  return listed.map((c) => toldCopy(c as ListedCopy, deleted)).filter((c): c is TextConflict => c !== null);
}

/** A chapter's removal; online, it says what this machine had seen of the chapter's texts. */
export function chapterRemoveOp(
  chapterId: string,
  bookId: string,
  deletedAt: number,
  { api, invoke, tell, read = [] }: OpDeps & { tell?: TellCopies; read?: { version: number; content: string }[] },
): PathOp<boolean> {
  return {
    local: () => invoke('remove_chapter', { data: { chapterId, bookId, deletedAt } }) as Promise<boolean>,
    service: async () => {
      const seenTexts = await seenTextsOf(invoke, { chapterId }, read);
      const answer = await api('DELETE chapter/remove', seenTexts ? { bookId, chapterId, seenTexts } : { bookId, chapterId });
      tellKept(answer, tell);
      return answer === false ? false : Boolean(answer);
    },
    mirror: { channel: 'remove_chapter', data: { bookId, chapterId, deletedAt } },
  };
}

/**
 * Saving a version's text; `send` is the service request (sent without a language). Online, the
 * save names the text it was typed on (`read`), so that the service keeps as a copy a text saved
 * there since by another machine (`tell` says so); the local copy records the text as exchanged
 * once the service holds it.
 */
export function chapterSaveOp(save: ChapterSave, { invoke, send, tell }: { invoke: OpInvoke; send: OpApi; tell?: TellCopies }): PathOp<boolean | MetAnswer> {
  const { chapterId, version, content, totalWordCount, currentTime, read, saved = [], title } = save;
  const online = { chapterId, version, content, totalWordCount, currentTime };
  const row = { chapterId, version };
  return {
    local: () => invoke('save_chapter_content', { data: { chapterId, version, content, totalWordCount, contentId: '' } }) as Promise<boolean>,
    service: async () => {
      // The text saved is digested last, to be told from the others.
      const texts = read === undefined ? null : await textsSeenOf(invoke, row, [read, ...saved, JSON.stringify(content)]);
      const seen = typedOnFrom(texts, row, 1 + saved.length);
      const answer = await send('POST chapter/content', seen ? { ...online, ...seen } : online);
      if (metTypedOn(answer) && answer.textConflicts?.length) tell?.(told(answer.textConflicts, false));
      if (texts && (answer === true || metTypedOn(answer))) await keepUnshownStored(invoke, row, texts, title, tell);
      return answer;
    },
    // The service holds this text now: it met the digest (another machine's text since kept as a
    // copy), or it is a release before the digests, which took the text as it always did.
    mirror: { channel: 'save_chapter_content', data: (answer: unknown) => ({ ...online, synced: answer === true || metTypedOn(answer) }) },
    readBack: (answer) => (metTypedOn(answer) ? answer.sendBack : null),
  };
}

/** The digest of this store's text of `version`, as `texts_seen` lists it. */
function storedDigest(texts: TextsSeen, version: number): string | undefined {
  const prefix = `${version}:`;
  return (texts.stored ?? []).find((e) => e.startsWith(prefix))?.slice(prefix.length);
}

/**
 * Whether this store's text of the version is this machine's own, changed here and not sent yet
 * (saved offline, or while the service did not answer), and another text than `read` (a read of
 * the service, which cannot hold it yet).
 */
export async function unsentOtherThan(invoke: OpInvoke, row: { chapterId: string; version: number }, read: string): Promise<boolean> {
  const texts = await textsSeenOf(invoke, row, [read]);
  const stored = texts ? storedDigest(texts, row.version) : undefined;
  return stored !== undefined && stored !== texts!.read[0] && (texts!.typedOver ?? []).includes(`${row.version}:${stored}`);
}

/**
 * The local copy of an online save replaces this store's text of the version: this machine's own
 * text not sent yet that the editor was not typed on (nor this window saved, nor the text saved
 * itself), such as one saved offline after the editor's read, is on no other machine and is kept
 * first as a conflict copy, told. A stored text as last exchanged is on the service already: the
 * service judged it against the save (and kept it as a copy there if the writer had not seen it).
 */
async function keepUnshownStored(invoke: OpInvoke, row: { chapterId: string; version: number }, texts: TextsSeen, title: string | undefined, tell?: TellCopies): Promise<void> {
  const stored = storedDigest(texts, row.version);
  if (stored === undefined || texts.read.includes(stored)) return;
  // `typedOver` lists a stored text only when it is not the one last exchanged.
  if (texts.typedOver && !texts.typedOver.includes(`${row.version}:${stored}`)) return;
  const copy = await invoke('keep_stored_text_as_copy', { data: row }).catch(() => null);
  if (typeof copy === 'string' && copy !== '') tell?.([{ kind: 'chapter', name: title ?? copy, copy }]);
}

/**
 * A change that sent the row as it was read: the fields another machine changed too (the later
 * value, this one's, kept) are told; the answer as a boolean.
 */
function tellFields(answer: unknown, tell?: TellCopies): boolean {
  const met = (answer as { rowConflicts?: unknown } | null)?.rowConflicts;
  if (Array.isArray(met) && met.length)
    tell?.(met.filter((c) => typeof c?.field === 'string').map((c) => ({ kind: 'field', name: typeof c.name === 'string' ? c.name : '', field: c.field })));
  return answer === false ? false : Boolean(answer);
}

export function characterOps({ api, invoke, tell }: OpDeps & { tell?: TellCopies }) {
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
    /**
     * `read`: the character as the panel read it (its fields from the list): online, a field
     * another machine changed since and this form did not keeps that machine's value.
     */
    update: (character: CharacterPropsPost, read?: Record<string, unknown>): PathOp<boolean> => ({
      local: () => invoke('update_character', { data: { character } }) as Promise<boolean>,
      service: async () => tellFields(await api('POST character/update', read ? { character, base: read } : { character }), tell),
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
export function noteOps({ api, invoke, tell }: OpDeps & { tell?: TellCopies }) {
  return {
    create: (ownerType: NoteOwner, ownerId: string, note: NoteFields): PathOp<string> => ({
      local: () => invoke('create_note', { data: { ownerType, ownerId, ...note } }) as Promise<string>,
      service: () => api('POST note/add', { ownerType, ownerId, ...note }),
      readBack: (id) => ({ notes: [id] }),
    }),
    /** `read`: the note as the panel read it, which the change was typed on (see chapterSaveOp). */
    update: (id: string, note: NoteFields, read?: { title: string; content: string }): PathOp<boolean | MetAnswer> => ({
      local: () => invoke('update_note', { data: { noteId: id, ...note } }) as Promise<boolean>,
      service: async () => {
        const seen = read ? await typedOnOf(invoke, { noteId: id }, [read]) : null;
        const answer = await api('PUT note/update', seen ? { id, ...note, ...seen } : { id, ...note });
        if (metTypedOn(answer) && answer.textConflicts?.length) tell?.(told(answer.textConflicts, false));
        return answer;
      },
      // Stored here as the service holds it first, so that the note read back meets this machine's
      // own text (one typed here offline, which the service counted as seen) as exchanged.
      mirror: { channel: 'update_note', data: (answer: unknown) => ({ noteId: id, ...note, synced: answer === true || metTypedOn(answer) }) },
      readBack: (answer) => ({ notes: [id, ...(metTypedOn(answer) ? (answer.sendBack.notes ?? []) : [])] }),
    }),
    move: (noteId: string, ownerType: NoteOwner, ownerId: string): PathOp<boolean> => ({
      local: () => invoke('move_note', { data: { noteId, ownerType, ownerId } }) as Promise<boolean>,
      service: () => api('PATCH note/move', { noteId, ownerType, ownerId }),
      readBack: () => ({ notes: [noteId] }),
    }),
    /** `read`: the note as the panel read it. */
    remove: (noteId: string, bookId: string, deletedAt: number, read?: { title: string; content: string }): PathOp<boolean> => ({
      local: () => invoke('delete_note', { data: { noteId, bookId, deletedAt } }) as Promise<boolean>,
      service: async () => {
        const seenTexts = await seenTextsOf(invoke, { noteId }, read ? [{ title: read.title, content: read.content }] : []);
        const answer = await api('DELETE note/delete', seenTexts ? { noteId, bookId, seenTexts } : { noteId, bookId });
        tellKept(answer, tell);
        return answer === false ? false : Boolean(answer);
      },
      mirror: { channel: 'delete_note', data: { noteId, bookId, deletedAt } },
    }),
  };
}

/** A series' own characters; read back into the series kept here. */
export function seriesCharacterOps(seriesId: string, { api, invoke, tell }: OpDeps & { tell?: TellCopies }) {
  return {
    add: (character: SeriesCharacterPropsPost): PathOp<string> => ({
      local: () => invoke('add_series_character', { data: { seriesId, character } }) as Promise<string>,
      service: () => api('POST series/character/add', { seriesId, character }),
      // Entries of the form come with the next exchange: the service names none of their ids.
      readBack: (id) => ({ characters: [id] }),
    }),
    /** `read`: the character as the dialog read it (see characterOps). */
    update: (character: SeriesCharacterPropsPost & { id: string }, read?: Record<string, unknown>): PathOp<boolean> => ({
      local: () => invoke('update_series_character', { data: { character } }) as Promise<boolean>,
      service: async () =>
        tellFields(await api('PATCH series/character/update', read ? { characterId: character.id, character, base: read, seriesId } : { characterId: character.id, character }), tell),
      readBack: () => ({ characters: [character.id] }),
    }),
    addAttribute: (characterId: string, type: string, name: string): PathOp<string> => ({
      local: () => invoke('add_series_character_attribute', { data: { characterId, type, name } }) as Promise<string>,
      service: () => api('POST series/character/attribute/add', { characterId, type, name }),
      readBack: (id) => ({ characterAttributes: [id] }),
    }),
  };
}
