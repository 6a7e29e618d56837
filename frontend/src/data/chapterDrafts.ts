// The drafts of chapter versions: the text typed and not saved yet, kept in the author's store on
// this computer (encrypted like every text there) until a save of that version succeeds, so that
// a crash or a killed program loses at most the last moment of typing. Drafts take the local path
// whatever keeps the book, and never go to the service.
import type { JSONContent } from '@tiptap/core';
import { callCommand } from '../api/callCommand';
import * as commands from '../api/commands';
import { localOnly } from './path';

export interface DraftTarget {
  chapterId: string;
  version: number;
}

/** Where drafts live; the keeper below orders every call to it. */
export interface DraftStore {
  /** `read`: the text the draft is typed on, as the window read it (for a first draft). */
  keep(target: DraftTarget, doc: JSONContent, read?: string): Promise<boolean>;
  /** The draft's document text, or null without one. */
  read(target: DraftTarget): Promise<string | null>;
  drop(target: DraftTarget): Promise<boolean>;
  /**
   * The draft, and whether the text of its version is no longer the one it was typed on (another
   * machine's text arrived meanwhile): `read`, the text the window read from whichever store, or
   * else this computer's stored text.
   */
  standing?(target: DraftTarget, read?: string): Promise<DraftStanding>;
  /** Keeps that text (`read`, or else the stored one) as a conflict copy chapter; answers the copy's title. */
  copyStored?(target: DraftTarget, read?: string): Promise<string | null>;
}

export interface DraftStanding {
  draft: string | null;
  storedChanged: boolean;
}

/** Texts an earlier release kept in the web view's storage; read once, then removed. */
export interface EarlierDrafts {
  take(): Record<string, JSONContent>;
  clear(): void;
}

/** A pause in typing this long keeps the text. */
export const kDraftPauseMs = 100;
/** While typing goes on without a pause, the text is kept at least this often. */
export const kDraftEveryMs = 1000;
/** How many of the texts a version was last read or saved as are known as seen. */
const kKnownTexts = 3;

const keyOf = (t: DraftTarget) => `${t.chapterId}\u0000${t.version}`;

export const localDraftStore: DraftStore = {
  keep: (t, doc, read) =>
    localOnly(() => commands.saveChapterDraft({ chapterId: t.chapterId, version: t.version, content: doc, readContent: read })).then((a) => a === true),
  read: (t) => localOnly(() => commands.getChapterDraft(t.chapterId, t.version)).then((a) => (typeof a === 'string' && a !== '' ? a : null)),
  drop: (t) => localOnly(() => commands.deleteChapterDraft(t.chapterId, t.version)).then(() => true),
  standing: (t, read) =>
    localOnly(() => callCommand('get_chapter_draft_standing', { data: { chapterId: t.chapterId, version: t.version, readContent: read } })).then((a) => {
      const s = (a ?? {}) as Partial<DraftStanding>;
      return { draft: typeof s.draft === 'string' && s.draft !== '' ? s.draft : null, storedChanged: s.storedChanged === true };
    }),
  copyStored: (t, read) =>
    localOnly(() => callCommand('keep_stored_text_as_copy', { data: { chapterId: t.chapterId, version: t.version, readContent: read } })).then((a) =>
      typeof a === 'string' && a !== '' ? a : null,
    ),
};

const kEarlierKey = 'unsavedChapterText';

export const webStorageDrafts: EarlierDrafts = {
  take() {
    try {
      const parsed = JSON.parse(localStorage.getItem(kEarlierKey) ?? '{}') as unknown;
      return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, JSONContent>) : {};
    } catch {
      return {};
    }
  },
  clear() {
    try {
      localStorage.removeItem(kEarlierKey);
    } catch {
      // Refused: it is read again next time, and a draft already there wins.
    }
  },
};

interface Pending {
  target: DraftTarget;
  timer: ReturnType<typeof setTimeout>;
  since: number;
  take: () => JSONContent | null | undefined;
}

/**
 * Keeps, reads and drops drafts one call at a time in the order asked, so that a drop never
 * overtakes the keep before it. Typing is kept at its pauses.
 */
export class DraftKeeper {
  private chain: Promise<unknown> = Promise.resolve();
  private pending = new Map<string, Pending>();
  // Versions whose newest text handed over could not be kept.
  private unkept = new Set<string>();
  private movedEarlier = false;
  // The texts each version was last read or saved as, newest last: a draft begun now is typed on
  // the newest, and none of them is a text the writer has not seen (a save of the window landing
  // late through the mirror queue is one of them).
  private readAs = new Map<string, string[]>();
  // One recheck at a time: two landings in a row must not copy one text twice.
  private rechecking: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly store: DraftStore,
    private readonly earlier: EarlierDrafts | null = null,
    private readonly pauseMs = kDraftPauseMs,
    private readonly everyMs = kDraftEveryMs,
  ) {}

  /**
   * The text of `target` changed. At the next pause (or after `everyMs` of typing) `take` gives
   * what to keep: a document, null when nothing differs from the stored text (no draft is
   * needed), undefined when the version is no longer open (its leaving kept it).
   */
  typed(target: DraftTarget, take: () => JSONContent | null | undefined): void {
    const key = keyOf(target);
    const now = Date.now();
    const was = this.pending.get(key);
    if (was) clearTimeout(was.timer);
    const since = was?.since ?? now;
    const wait = Math.max(0, Math.min(this.pauseMs, since + this.everyMs - now));
    const timer = setTimeout(() => void this.flush(target), wait);
    this.pending.set(key, { target, timer, since, take });
  }

  /**
   * Keeps now what typing left waiting for a pause (of every version without a target); answers
   * whether the newest text of those versions is on this computer.
   */
  async flush(target?: DraftTarget): Promise<boolean> {
    const keys = target ? [keyOf(target)] : [...this.pending.keys()];
    const runs = keys.map((key) => {
      const p = this.pending.get(key);
      if (!p) return Promise.resolve(true);
      clearTimeout(p.timer);
      this.pending.delete(key);
      const doc = p.take();
      if (doc === undefined) return Promise.resolve(true);
      return doc === null ? this.drop(p.target) : this.keep(p.target, doc);
    });
    await Promise.all(runs);
    return target ? !this.unkept.has(keyOf(target)) : this.unkept.size === 0;
  }

  /**
   * The window read `text` as the version's text (from this computer or the service), or stored
   * it: a draft begun from now on is typed on it.
   */
  standsOn(target: DraftTarget, text: string): void {
    const key = keyOf(target);
    const known = this.readAs.get(key) ?? [];
    if (known.at(-1) !== text) this.readAs.set(key, [...known, text].slice(-kKnownTexts));
  }

  /** The text `target` was last read or saved as in this window: what typing there stands on. */
  typedOn(target: DraftTarget): string | undefined {
    return this.readAs.get(keyOf(target))?.at(-1);
  }

  /** Whether `later` is a text this window read or saved of `target` after `earlier` (or without it). */
  cameAfter(target: DraftTarget, later: string, earlier: string): boolean {
    const known = this.readAs.get(keyOf(target)) ?? [];
    const at = (text: string) => {
      for (let i = known.length - 1; i >= 0; i--) if (sameDocument(known[i], text)) return i;
      return -1;
    };
    const l = at(later);
    return l >= 0 && l > at(earlier);
  }

  /** Every text this window read or saved of `chapterId`'s versions. */
  textsRead(chapterId: string): { version: number; content: string }[] {
    const out: { version: number; content: string }[] = [];
    for (const [key, known] of this.readAs) {
      const at = key.lastIndexOf('\u0000');
      if (key.slice(0, at) === chapterId) for (const content of known) out.push({ version: Number(key.slice(at + 1)), content });
    }
    return out;
  }

  /** Keeps `doc` as the draft of `target`; answers whether it is on disk. */
  async keep(target: DraftTarget, doc: JSONContent): Promise<boolean> {
    const read = this.readAs.get(keyOf(target))?.at(-1);
    const kept = await this.inTurn(() => this.store.keep(target, doc, read));
    if (kept) this.unkept.delete(keyOf(target));
    else this.unkept.add(keyOf(target));
    return kept;
  }

  /** The version is stored: its draft goes. */
  async drop(target: DraftTarget): Promise<boolean> {
    const dropped = await this.inTurn(() => this.store.drop(target));
    if (dropped) this.unkept.delete(keyOf(target));
    return dropped;
  }

  /** The draft's document text, or null (also when the store cannot be read). */
  read(target: DraftTarget): Promise<string | null> {
    return this.inTurn(() => this.store.read(target)).then((t) => (typeof t === 'string' ? t : null));
  }

  /**
   * The draft to bring back over `read`, the text of the version the window read (from this
   * computer or the service; this computer's stored text when not given). When that text is no
   * longer the one the draft was typed on, it is kept first as a conflict copy (`copy`, its
   * title): both texts stay, the draft open. A store without the standing reads the draft alone.
   */
  async bringBack(target: DraftTarget, read?: string): Promise<{ draft: string | null; copy: string | null }> {
    const { standing, copyStored } = this.store;
    if (!standing || !copyStored) return { draft: await this.read(target), copy: null };
    const found = await this.inTurn(() => standing(target, read).catch(() => this.store.read(target).then((draft) => ({ draft, storedChanged: false }))));
    if (!found || !found.draft) return { draft: null, copy: null };
    if (!found.storedChanged) return { draft: found.draft, copy: null };
    const copy = await this.inTurn(() => copyStored(target, read));
    // Not copied: the draft still opens as unsaved, and saving it is the writer's choice.
    return { draft: found.draft, copy: typeof copy === 'string' ? copy : null };
  }

  /**
   * The stored texts of `chapterId` may have changed under its drafts (another machine's text
   * stored here by a refresh, a download, the mirror queue or a read-back). A version with a
   * draft whose stored text is neither the one the draft was typed on nor one the window read or
   * saved of it (the writer's own save coming back from the service) keeps that stored text as a
   * conflict copy, the draft open. Only the versions read in this window are looked at, of them
   * only `versions` when given. `readStored` reads this computer's stored text of a version.
   * Answers the copies' titles.
   */
  recheck(chapterId: string, readStored: (version: number) => Promise<string | null>, versions?: readonly number[]): Promise<string[]> {
    const run = this.rechecking.then(() => this.recheckNow(chapterId, readStored, versions));
    this.rechecking = run.catch(() => {});
    return run;
  }

  private async recheckNow(chapterId: string, readStored: (version: number) => Promise<string | null>, versions?: readonly number[]): Promise<string[]> {
    const { standing, copyStored } = this.store;
    if (!standing || !copyStored) return [];
    const copies: string[] = [];
    for (const [key, known] of [...this.readAs]) {
      const at = key.lastIndexOf('\u0000');
      const version = Number(key.slice(at + 1));
      if (key.slice(0, at) !== chapterId || (versions && !versions.includes(version))) continue;
      const target = { chapterId, version };
      await this.flush(target);
      const found = await this.inTurn(() => standing(target));
      if (!found || !found.draft || !found.storedChanged) continue;
      const stored = await readStored(version).catch(() => null);
      if (stored === null || known.some((text) => sameDocument(stored, text))) continue;
      // The draft's own text, from a save whose answer never came back: nobody else wrote it.
      if (sameDocument(stored, found.draft)) {
        this.standsOn(target, stored);
        continue;
      }
      const copy = await this.inTurn(() => copyStored(target));
      if (typeof copy !== 'string' || copy === '') continue;
      // Told once: that text is now one the window knows of.
      this.standsOn(target, stored);
      copies.push(copy);
    }
    return copies;
  }

  private inTurn<T>(run: () => Promise<T>): Promise<T | false> {
    const next = this.chain
      .then(() => this.moveEarlier())
      .catch((e: unknown) => console.error('earlier unsaved texts:', e))
      .then(run);
    const settled = next.catch((e: unknown) => {
      console.error('chapter draft:', e);
      return false as const;
    });
    this.chain = settled;
    return settled;
  }

  // An earlier release's texts become drafts, unless the version has one already; the web
  // storage entry goes once all are in. Tried once per run, as soon as the store answers; what
  // could not be moved stays for the next start.
  private async moveEarlier(): Promise<void> {
    if (this.movedEarlier || !this.earlier) return;
    let all = true;
    for (const [key, doc] of Object.entries(this.earlier.take())) {
      const at = key.lastIndexOf('\u0000');
      const t = { chapterId: key.slice(0, at), version: Number(key.slice(at + 1)) };
      if (at <= 0 || !Number.isInteger(t.version) || !doc || typeof doc !== 'object') continue;
      const there = await this.store.read(t);
      this.movedEarlier = true;
      if (there === null) all = (await this.store.keep(t, doc).catch(() => false)) && all;
    }
    this.movedEarlier = true;
    if (all) this.earlier.clear();
  }
}

// Members in key order, as the back end stores a document: two texts of one document compare equal.
function canonical(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(canonical);
  if (value && typeof value === 'object')
    return Object.fromEntries(Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([k, v]) => [k, canonical(v)]));
  return value;
}

/** Whether two texts of a version hold one document (a text that is no document by its characters). */
export function sameDocument(a: string, b: string): boolean {
  if (a === b) return true;
  try {
    return JSON.stringify(canonical(JSON.parse(a))) === JSON.stringify(canonical(JSON.parse(b)));
  } catch {
    return false;
  }
}

/** The characters of a document's text, as a save counts them (near enough for a kept copy). */
function textLength(doc: unknown): number {
  if (!doc || typeof doc !== 'object') return 0;
  const node = doc as { text?: unknown; content?: unknown };
  const own = typeof node.text === 'string' ? node.text.length : 0;
  return own + (Array.isArray(node.content) ? node.content.reduce((n: number, c) => n + textLength(c), 0) : 0);
}

/** A text typed in a version and not stored: the editor's, or a draft's. */
export interface TypedText {
  version: number;
  doc: unknown;
}

/**
 * What was typed in the chapter `chapterId` and not stored: `open`, the editor's text of its
 * version, and the drafts of its other `versions`.
 */
export async function typedTexts(chapterId: string, open: TypedText | null, versions: readonly number[]): Promise<TypedText[]> {
  await chapterDrafts.flush();
  const texts: TypedText[] = open ? [open] : [];
  for (const version of versions) {
    if (version === open?.version) continue;
    const draft = await chapterDrafts.read({ chapterId, version });
    if (draft === null) continue;
    try {
      texts.push({ version, doc: JSON.parse(draft) });
    } catch {
      // A draft that is no document stays a draft.
    }
  }
  return texts;
}

/**
 * Before the chapter `chapterId` is deleted here by another machine's deletion: `texts` are stored
 * as its texts, so that the deletion keeps them as a conflict copy, as it keeps a text saved
 * offline. Answers whether all were stored (a chapter this computer does not keep stores none);
 * the drafts stay until the deletion has kept them.
 */
export async function storeTexts(chapterId: string, texts: readonly TypedText[]): Promise<boolean> {
  let all = true;
  for (const { version, doc } of texts) {
    const stored = await localOnly(() => commands.saveChapterContent({ chapterId, version, content: doc, totalWordCount: textLength(doc) })).catch(() => false);
    all = stored === true && all;
  }
  return all;
}

/**
 * `texts` of a chapter deleted elsewhere whose book this computer does not keep: kept here in a
 * book of their own, titled `title` (a conflict copy's), holding that chapter. Answers whether
 * every text is stored.
 */
export async function keepInBookOfItsOwn(title: string, chapterTitle: string, texts: readonly TypedText[]): Promise<boolean> {
  try {
    const bookId = await localOnly(() => commands.createBook({ title, subTitle: '', summary: '' }));
    if (typeof bookId !== 'string' || bookId === '') return false;
    const chapterId = await localOnly(() => commands.addChapter({ bookId, title: chapterTitle, chapterOrder: 1 }));
    if (typeof chapterId !== 'string' || chapterId === '') return false;
    return await storeTexts(chapterId, texts);
  } catch {
    return false;
  }
}

/** The window's one keeper of drafts. */
export const chapterDrafts = new DraftKeeper(localDraftStore, webStorageDrafts);
