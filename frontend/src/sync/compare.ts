// What one side's sync summary holds that the other lacks or holds older. Pure: the driver calls
// these in both directions, and the back end sends exactly the rows the result lists.
import type { BookSyncCompare, SyncedBook, SyncedContent, SyncedNote, SyncedSeries } from '../api/commands';

/** The series comparison record; `notes` and `noteTags` are the series' own. */
export interface SeriesSyncCompare {
  id: string;
  books: string[];
  characters: string[];
  characterAttributes: string[];
  worlds: string[];
  worldElements: string[];
  locations: string[];
  locationElements: string[];
  locationSubElements: string[];
  spells: string[];
  spellTags: string[];
  notes: string[];
  noteTags: string[];
}

interface Timed {
  lastUpdate?: number | null;
  /** This machine's side only, for a row it holds a base of: changed here since last exchanged. */
  changed?: boolean | null;
  /** A row that merges field by field: the digest of its fields. */
  digest?: string | null;
  /** This machine's side only: the digest of the row as last exchanged (null: never, or unknown). */
  base?: string | null;
}
interface Keyed extends Timed {
  id: string;
}

/** Strictly later; a missing time never counts as later, on either side. */
function later(a: Timed, b: Timed): boolean {
  return typeof a.lastUpdate === 'number' && typeof b.lastUpdate === 'number' && a.lastUpdate > b.lastUpdate;
}

/** Later, or at the same time the greater id: two rows that differ only by id settle on one. */
function laterOrGreater(a: Keyed, b: Keyed): boolean {
  if (typeof a.lastUpdate !== 'number' || typeof b.lastUpdate !== 'number') return false;
  return a.lastUpdate > b.lastUpdate || (a.lastUpdate === b.lastUpdate && a.id > b.id);
}

/** A text the writer types: its digest, and on this machine's side the digest last exchanged. */
interface Texted extends Keyed {
  digest?: string | null;
  base?: string | null;
}

/** This machine's text changed since it last exchanged it (never exchanged counts as changed). */
const changedHere = (local: Texted) => local.base == null || local.digest !== local.base;

/** This machine's text holds a digest and a recorded base: what changed here is known. */
const known = (local: Texted) => typeof local.digest === 'string' && local.base != null;

/**
 * Whether text `x` of `a` goes to `b`. Equal texts move only to settle their id. Different texts
 * move by what changed since the last exchange, never by the clocks: a text changed here goes to
 * the service (which keeps both when it changed there too), one changed only there comes here.
 * A service that states no digest of it (an earlier release): a text changed here still goes,
 * whatever the clocks say (typed within the second of the last exchange too), once the driver
 * has merged the service's text here (`textsToMergeFirst`); one not changed here comes when the
 * service's is later.
 */
function textListed(x: Texted, y: Texted, aIsLocal: boolean): boolean {
  if (typeof x.digest !== 'string' || typeof y.digest !== 'string') {
    const local = aIsLocal ? x : y;
    if (!known(local)) return later(x, y);
    return aIsLocal ? changedHere(x) : !changedHere(y) && later(x, y);
  }
  if (x.digest === y.digest) return x.id !== y.id && laterOrGreater(x, y);
  return changedHere(aIsLocal ? x : y) === aIsLocal;
}

/** A chapter's versions, matched by version (a chapter holds one of each), else by id. */
const versionKey = (x: SyncedContent) => (typeof x.version === 'number' ? `v${x.version}` : `i${x.id}`);

/**
 * The other side's version of a chapter's: the one under the same id, else the one of the same
 * number (first written on each side). A service before digests lists versions by id alone.
 */
function versionsOf(list: readonly SyncedContent[] | null | undefined): (x: SyncedContent) => SyncedContent | undefined {
  const ids = byId(list), versions = index(list, versionKey);
  return (x) => ids.get(x.id) ?? versions.get(versionKey(x));
}

function contents(a: readonly SyncedContent[] | undefined, b: readonly SyncedContent[] | undefined, out: string[], aIsLocal: boolean) {
  const other = versionsOf(b);
  for (const x of a ?? []) {
    const y = other(x);
    if (!y || textListed(x, y, aIsLocal)) out.push(x.id);
  }
}

function notes(a: readonly SyncedNote[] | undefined, b: readonly SyncedNote[] | undefined, out: string[], aIsLocal: boolean) {
  const other = byId(b);
  for (const x of a ?? []) {
    const y = other.get(x.id);
    if (!y || textListed(x, y, aIsLocal)) out.push(x.id);
  }
}

/** A text changed on both sides since their last exchange: what the writer is told of. */
export interface TextConflict {
  kind: 'chapter' | 'note' | 'field' | 'book';
  /** The chapter's title or the note's (a book's); for a field, the element's name. */
  name: string;
  /** A field of a row both sides changed (its exchange key): the later value was kept. */
  field?: string;
  /** Deleted on a machine that had not seen some text of it: that text was kept as a copy. */
  deleted?: boolean;
  /** That machine is this one (its deletion online). */
  here?: boolean;
  /** The copy's own title, where the answer names it: two copies of one text kept within a minute differ by it. */
  copy?: string;
}

/** A kept copy as a back-end answer or the service lists it. */
export interface ListedCopy {
  kind?: unknown;
  name?: unknown;
  copy?: unknown;
}

/** Longer than any title a row can hold: not told as the copy's. */
const kMaxCopyTitle = 2000;

/**
 * What the writer is told of a listed copy; null for one of a kind not known here. A book is kept
 * only for a deletion: a text changed on both sides is a chapter's or a note's.
 */
export function toldCopy(c: ListedCopy | null | undefined, deleted: boolean): TextConflict | null {
  if (c?.kind !== 'chapter' && c?.kind !== 'note' && (c?.kind !== 'book' || !deleted)) return null;
  const copy = typeof c.copy === 'string' && c.copy !== '' && c.copy.length <= kMaxCopyTitle ? c.copy : undefined;
  return { kind: c.kind, name: typeof c.name === 'string' ? c.name : '', ...(copy ? { copy } : {}), ...(deleted ? { deleted: true } : {}) };
}

/** What marks a base of an earlier data generation (a restored service): it never equals a digest. */
const kStale = '~';

/**
 * Changed on both sides, as the service judges it when it keeps a copy: neither text is the one
 * last exchanged. A stale base still names the text exchanged, so a text only one side wrote since
 * a restore makes no copy and is not told.
 */
const changedOnBoth = (x: Texted, y: Texted | undefined) => {
  if (!y || typeof x.digest !== 'string' || typeof y.digest !== 'string' || x.digest === y.digest) return false;
  const base = typeof x.base === 'string' && x.base.startsWith(kStale) ? x.base.slice(kStale.length) : x.base;
  return base == null || (x.digest !== base && y.digest !== base);
};

/** A text of this machine's that the driver takes from the service before sending its own. */
export interface TextToMerge {
  kind: 'chapter' | 'note';
  /** The chapter's title or the note's. */
  name: string;
  /** The text's id on this machine, and on the service (a chapter's version may differ by id). */
  id: string;
  serverId: string;
  digest: string;
  base: string;
}

/**
 * The texts changed here that the service holds with no digest (a service of an earlier release,
 * which keeps the later of two texts): sent as they are, they would replace a text another machine
 * gave the service since. Taken from the service first, they meet this machine's through the back
 * end's merge, which keeps both where both changed.
 */
export function textsToMergeFirst(local: SyncedBook | undefined, server: SyncedBook | undefined): TextToMerge[] {
  const out: TextToMerge[] = [];
  if (!local || !server) return out;
  const mergeable = (x: Texted, y: Texted | undefined) => !!y && typeof y.digest !== 'string' && known(x) && changedHere(x);
  const chapters = byId(server.chapters);
  for (const c of local.chapters ?? []) {
    const versions = versionsOf(chapters.get(c.id)?.contents);
    for (const x of c.contents ?? []) {
      const y = versions(x);
      if (y && mergeable(x, y)) out.push({ kind: 'chapter', name: c.name, id: x.id, serverId: y.id, digest: x.digest, base: x.base! });
    }
  }
  const notes = byId(server.notes as Texted[] | undefined);
  for (const n of (local.notes ?? []) as SyncedNote[]) {
    const y = notes.get(n.id);
    if (y && mergeable(n, y)) out.push({ kind: 'note', name: n.name, id: n.id, serverId: y.id, digest: n.digest, base: n.base! });
  }
  return out;
}

/**
 * Whether the merge of `was` (before the service's text met it) kept two texts: this machine's
 * base moved to a text that is neither the one it last exchanged nor its own.
 */
export function mergeKeptBoth(was: TextToMerge, now: { base?: string | null } | undefined): boolean {
  const plain = (b: string) => (b.startsWith(kStale) ? b.slice(kStale.length) : b);
  if (!now || typeof now.base !== 'string') return false;
  const base = plain(now.base);
  return base !== plain(was.base) && base !== was.digest;
}

/**
 * The texts of a store from a release before the texts' bases that were exchanged as they stand:
 * no base, written no later than that release's last completed exchange (`before`, this
 * machine's clock), and not later than the service's text of them (a later one had not reached
 * the service). Recorded as exchanged, a text another machine changed since comes here with no
 * copy; one written here since that exchange keeps no base, and both are kept.
 */
export function untouchedTexts(local: SyncedBook, server: SyncedBook, before: number): { contents: { id: string; digest: string }[]; notes: { id: string; digest: string }[] } {
  const untouched = (x: Texted, y: Texted | undefined) =>
    !!y && x.base == null && typeof x.digest === 'string' && typeof x.lastUpdate === 'number' && x.lastUpdate <= before && !later(x, y);
  const contents: { id: string; digest: string }[] = [];
  const chapters = byId(server.chapters);
  for (const c of local.chapters ?? []) {
    const versions = versionsOf(chapters.get(c.id)?.contents);
    for (const x of c.contents ?? []) if (untouched(x, versions(x))) contents.push({ id: x.id, digest: x.digest });
  }
  const there = byId(server.notes as Texted[] | undefined);
  const notes = ((local.notes ?? []) as SyncedNote[]).filter((n) => untouched(n, there.get(n.id))).map((n) => ({ id: n.id, digest: n.digest }));
  return { contents, notes };
}

/** The notes of a series that this machine and the service both changed since they exchanged them. */
export function seriesConflicts(local: SyncedSeries, server: SyncedSeries): TextConflict[] {
  const there = byId(server.notes as SyncedNote[] | undefined);
  return ((local.notes ?? []) as SyncedNote[]).filter((n) => changedOnBoth(n, there.get(n.id))).map((n) => ({ kind: 'note' as const, name: n.name }));
}

/** The texts of a book that this machine and the service both changed since they exchanged them. */
export function bookConflicts(local: SyncedBook, server: SyncedBook): TextConflict[] {
  const out: TextConflict[] = [];
  const both = changedOnBoth;
  const chapters = byId(server.chapters);
  for (const c of local.chapters ?? []) {
    const other = chapters.get(c.id);
    const versions = versionsOf(other?.contents);
    if ((c.contents ?? []).some((x) => both(x, versions(x)))) out.push({ kind: 'chapter', name: c.name });
  }
  const serverNotes = byId(server.notes);
  for (const n of local.notes ?? []) if (both(n, serverNotes.get(n.id))) out.push({ kind: 'note', name: n.name });
  return out;
}

/** Elements by key, the first of each key winning (as a search from the start would find it). */
function index<T>(list: readonly T[] | null | undefined, key: (x: T) => string): Map<string, T> {
  const m = new Map<string, T>();
  for (const x of list ?? []) {
    const k = key(x);
    if (!m.has(k)) m.set(k, x);
  }
  return m;
}
const byId = <T extends Keyed>(list: readonly T[] | null | undefined) => index(list, (x) => x.id);

/**
 * Whether row `x` of `a` goes to `b`, which holds it as `y`. A row that merges field by field
 * carries the digest of its fields, and on this machine's side the digest of its base: it moves by
 * what changed since the last exchange, as a text does, never by the clocks (times are whole
 * seconds, and a row changed on the service within the second this machine exchanged it has the
 * time it had). Changed here, it goes to the service, which merges it field by field against the
 * base; changed only there, it comes here; alike but for its time, the service's comes here. Without digests (an older service) or a base, the later
 * goes; at equal times a row this machine changed since it last exchanged it goes too, and one it
 * never exchanged comes from the service.
 */
function rowListed(x: Timed, y: Timed, aIsLocal: boolean, byName = false): boolean {
  const local = aIsLocal ? x : y;
  if (typeof x.digest === 'string' && typeof y.digest === 'string') {
    // The same fields under two times (two machines reached them apart): the service's time
    // comes here, so that both hold the same row.
    if (x.digest === y.digest) return !aIsLocal && typeof x.lastUpdate === 'number' && typeof y.lastUpdate === 'number' && x.lastUpdate !== y.lastUpdate;
    if (typeof local.base === 'string') return (local.digest !== local.base) === aIsLocal;
  }
  if (later(x, y)) return true;
  if (typeof x.lastUpdate !== 'number' || x.lastUpdate !== y.lastUpdate) return false;
  if (aIsLocal) return x.changed === true;
  if (typeof x.digest === 'string' && typeof y.digest === 'string') return typeof local.base !== 'string';
  // A chapter renamed on both sides within one second: the service's title stands, or the two
  // would keep their own for ever.
  return byName && local.changed !== true && renamedApart(x, y);
}

const renamedApart = (x: Timed, y: Timed) => {
  const a = (x as { name?: unknown }).name;
  const b = (y as { name?: unknown }).name;
  return typeof a === 'string' && typeof b === 'string' && a !== b;
};

/**
 * The chapters renamed here and on the service within one second: the service's title comes
 * here, and the writer is told of a field changed on both sides.
 */
export function sameSecondRenames(local: SyncedBook, server: SyncedBook): { id: string; conflict: TextConflict }[] {
  const there = byId(server.chapters);
  const out: { id: string; conflict: TextConflict }[] = [];
  for (const c of local.chapters ?? []) {
    const y = there.get(c.id);
    if (y && typeof c.lastUpdate === 'number' && c.lastUpdate === y.lastUpdate && renamedApart(c, y)) out.push({ id: c.id, conflict: { kind: 'field', name: y.name, field: 'title' } });
  }
  return out;
}

/** Each element of `a` that `b` lacks or holds older. */
function flat<T extends Keyed>(a: readonly T[] | null | undefined, b: readonly T[] | null | undefined, out: string[], aIsLocal = false): void {
  const other = byId(b);
  for (const x of a ?? []) {
    const y = other.get(x.id);
    if (!y || rowListed(x, y, aIsLocal)) out.push(x.id);
  }
}

/**
 * A parent and its children: a missing parent brings all of them (`missing`), a later one is
 * listed; the children of a parent both sides hold are compared one level down (`same`), a later
 * parent's too, so that a chapter renamed and rewritten travels whole in one exchange instead of
 * leaving its text for the next refresh.
 */
function nested<T extends Keyed>(
  a: readonly T[] | null | undefined,
  b: readonly T[] | null | undefined,
  out: string[],
  missing: (x: T) => void,
  same: (x: T, y: T) => void,
  aIsLocal = false,
  byName = false,
): void {
  const other = byId(b);
  for (const x of a ?? []) {
    const y = other.get(x.id);
    if (!y) {
      out.push(x.id);
      missing(x);
    } else {
      if (rowListed(x, y, aIsLocal, byName)) out.push(x.id);
      same(x, y);
    }
  }
}

const ids = (list: readonly Keyed[] | null | undefined) => (list ?? []).map((x) => x.id);

function single(a: Timed | null | undefined, b: Timed | null | undefined): boolean {
  if (a && b) return later(a, b);
  return !!a;
}

interface WithAttributes extends Keyed {
  attributes?: Keyed[];
}
interface WithElements extends Keyed {
  elements?: Keyed[];
}
interface Location extends Keyed {
  elements?: (Keyed & { subElements?: Keyed[] })[];
}

function characters(a: WithAttributes[] | undefined, b: WithAttributes[] | undefined, chars: string[], attrs: string[], aIsLocal: boolean) {
  nested(a, b, chars, (x) => attrs.push(...ids(x.attributes)), (x, y) => flat(x.attributes, y.attributes, attrs, aIsLocal), aIsLocal);
}

function worlds(a: WithElements[] | undefined, b: WithElements[] | undefined, list: string[], elements: string[], aIsLocal: boolean) {
  nested(a, b, list, (x) => elements.push(...ids(x.elements)), (x, y) => flat(x.elements, y.elements, elements, aIsLocal), aIsLocal);
}

function locations(a: Location[] | undefined, b: Location[] | undefined, locs: string[], elements: string[], subs: string[], aIsLocal: boolean) {
  const allSubs = (e: { subElements?: Keyed[] }) => subs.push(...ids(e.subElements));
  nested(
    a,
    b,
    locs,
    (x) => {
      for (const e of x.elements ?? []) {
        elements.push(e.id);
        allSubs(e);
      }
    },
    (x, y) => nested(x.elements, y.elements, elements, allSubs, (e, f) => flat(e.subElements, f.subElements, subs, aIsLocal), aIsLocal),
    aIsLocal,
  );
}

/** The rows that merge field by field, by the comparison record's lists. */
export type RowLists = Partial<Record<'characters' | 'characterAttributes' | 'locations' | 'locationElements' | 'locationSubElements' | 'worlds' | 'worldElements' | 'incidents' | 'plotPoints' | 'spells' | 'spellTags', string[]>>;

/**
 * The rows both sides hold alike (the same digest) whose last exchange this machine has not
 * recorded: what reached both by another way (a merge on each side that came to the same fields).
 * Recorded, the next change on either side is told from the other.
 */
export function agreedRows(local: SyncedBook | SyncedSeries, server: SyncedBook | SyncedSeries): RowLists {
  const out: Required<RowLists> = {
    characters: [],
    characterAttributes: [],
    locations: [],
    locationElements: [],
    locationSubElements: [],
    worlds: [],
    worldElements: [],
    incidents: [],
    plotPoints: [],
    spells: [],
    spellTags: [],
  };
  type Row = Keyed & { digest?: string | null; base?: string | null };
  const same = (a: readonly Row[] | null | undefined, b: readonly Row[] | null | undefined, list: string[], below?: (x: Row, y: Row) => void) => {
    const other = byId(b);
    for (const x of a ?? []) {
      const y = other.get(x.id);
      if (!y) continue;
      if (typeof x.digest === 'string' && x.digest === y.digest && x.base !== x.digest) list.push(x.id);
      below?.(x, y);
    }
  };
  const l = local as unknown as Record<string, unknown>;
  const r = server as unknown as Record<string, unknown>;
  const rows = (v: unknown) => v as Row[] | undefined;
  const children = (x: Row, key: string) => rows((x as unknown as Record<string, unknown>)[key]);
  same(rows(l.characters), rows(r.characters), out.characters, (x, y) => same(children(x, 'attributes'), children(y, 'attributes'), out.characterAttributes));
  same(rows(l.worlds), rows(r.worlds), out.worlds, (x, y) => same(children(x, 'elements'), children(y, 'elements'), out.worldElements));
  same(rows(l.locations), rows(r.locations), out.locations, (x, y) =>
    same(children(x, 'elements'), children(y, 'elements'), out.locationElements, (e, f) => same(children(e, 'subElements'), children(f, 'subElements'), out.locationSubElements)),
  );
  for (const k of ['incidents', 'plotPoints', 'spells', 'spellTags'] as const) same(rows(l[k]), rows(r[k]), out[k]);
  return Object.fromEntries(Object.entries(out).filter(([, ids]) => ids.length)) as RowLists;
}

function isEmpty(record: object): boolean {
  return Object.values(record).every((v) => v === false || (Array.isArray(v) && v.length === 0) || typeof v === 'string');
}

/**
 * What book summary `a` has that `b` (the same book) lacks or holds older; null when nothing.
 * `aIsLocal`: `a` is this machine's summary (its texts carry the digests last exchanged).
 */
export function compareBooks(a: SyncedBook, b: SyncedBook, aIsLocal = false): BookSyncCompare | null {
  const r: BookSyncCompare = {
    id: a.id,
    chapters: [],
    chapterContents: [],
    chapterInfos: [],
    characters: [],
    characterAttributes: [],
    locations: [],
    locationElements: [],
    locationSubElements: [],
    worlds: [],
    worldElements: [],
    incidents: [],
    plotPoints: [],
    issues: [],
    actSummaries: [],
    guideLine: false,
    aiGuideLine: false,
    bookTools: false,
    spells: [],
    spellTags: [],
    notes: [],
    noteTags: [],
  };
  nested(
    a.chapters,
    b.chapters,
    r.chapters,
    (x) => {
      r.chapterContents.push(...ids(x.contents));
      if (x.info) r.chapterInfos.push(x.info.id);
    },
    (x, y) => {
      contents(x.contents, y.contents, r.chapterContents, aIsLocal);
      // One link per chapter on every side: the later (the greater id on a tie) replaces the other.
      if (x.info && (!y.info || (x.info.id !== y.info.id ? laterOrGreater(x.info, y.info) : later(x.info, y.info))))
        r.chapterInfos.push(x.info.id);
    },
    aIsLocal,
    true,
  );
  characters(a.characters, b.characters, r.characters, r.characterAttributes, aIsLocal);
  locations(a.locations, b.locations, r.locations, r.locationElements, r.locationSubElements, aIsLocal);
  worlds(a.worlds, b.worlds, r.worlds, r.worldElements, aIsLocal);
  flat(a.incidents, b.incidents, r.incidents, aIsLocal);
  flat(a.plotPoints, b.plotPoints, r.plotPoints, aIsLocal);
  flat(a.issues, b.issues, r.issues, aIsLocal);
  flat(a.actSummaries, b.actSummaries, r.actSummaries);
  r.guideLine = single(a.guideLine, b.guideLine);
  r.aiGuideLine = single(a.aiGuideLine, b.aiGuideLine);
  r.bookTools = single(a.bookTools, b.bookTools);
  flat(a.spellTags, b.spellTags, r.spellTags, aIsLocal);
  flat(a.spells, b.spells, r.spells, aIsLocal);
  flat(a.noteTags, b.noteTags, r.noteTags);
  notes(a.notes, b.notes, r.notes, aIsLocal);
  return isEmpty(r) ? null : r;
}

/**
 * What series summary `a` has that `b` lacks or holds older; null when nothing. `holds` tells
 * which books `b`'s side keeps: a link to a book it does not keep cannot be stored there (the link
 * needs its book), so listing it would send the series again at every refresh. It is listed once
 * the book has arrived.
 */
export function compareSeries(a: SyncedSeries, b: SyncedSeries, holds?: (bookId: string) => boolean, aIsLocal = false): SeriesSyncCompare | null {
  const r: SeriesSyncCompare = {
    id: a.id,
    books: [],
    characters: [],
    characterAttributes: [],
    worlds: [],
    worldElements: [],
    locations: [],
    locationElements: [],
    locationSubElements: [],
    spells: [],
    spellTags: [],
    notes: [],
    noteTags: [],
  };
  const otherBooks = index(b.books, (x) => x.bookId);
  for (const x of a.books ?? []) {
    const y = otherBooks.get(x.bookId);
    if ((!y || later(x, y)) && (!holds || holds(x.bookId))) r.books.push(x.bookId);
  }
  characters(a.characters, b.characters, r.characters, r.characterAttributes, aIsLocal);
  worlds(a.worlds, b.worlds, r.worlds, r.worldElements, aIsLocal);
  locations(a.locations, b.locations, r.locations, r.locationElements, r.locationSubElements, aIsLocal);
  flat(a.spells, b.spells, r.spells, aIsLocal);
  flat(a.spellTags, b.spellTags, r.spellTags, aIsLocal);
  // A series' notes are texts the writer types, as a book's.
  notes(a.notes as SyncedNote[] | undefined, b.notes as SyncedNote[] | undefined, r.notes, aIsLocal);
  flat(a.noteTags, b.noteTags, r.noteTags);
  return isEmpty(r) ? null : r;
}
