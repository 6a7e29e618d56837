// What the service's answers are, checked where an answer enters the window: the types of
// types.ts are only declared. An answer that is not of its route's shape is not the service's (a
// network's page that happens to be JSON, a body damaged on its way, a faulty service) and fails
// its request; in a list, the entries not of the shape are dropped, the rest kept, and those who
// listen told.
import { ForeignAnswerError } from '../client';

/** The form of every id the service and the back end make: a UUID. */
const kIdForm = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
export function isServiceId(value: unknown): value is string {
  return typeof value === 'string' && kIdForm.test(value);
}

/** An access or pending token as the service issues it: one run of token characters, of a sane length. */
const kTokenForm = /^[A-Za-z0-9._~+/-]{1,4096}=*$/;
export function isToken(value: unknown): value is string {
  return typeof value === 'string' && kTokenForm.test(value);
}

/** `id`: a text of the service's id form. */
type Kind = 'string' | 'number' | 'boolean' | 'object' | 'array' | 'id';
/** A record's fields: each required one of its kind; each optional one absent, null or of its kind. */
interface RecordShape {
  required: Record<string, Kind>;
  optional?: Record<string, Kind>;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const ofKind = (v: unknown, kind: Kind) =>
  kind === 'array' ? Array.isArray(v) : kind === 'object' ? isObject(v) : kind === 'id' ? isServiceId(v) : typeof v === kind;

function fitsRecord(value: unknown, shape: RecordShape): value is Record<string, unknown> {
  if (!isObject(value)) return false;
  for (const [key, kind] of Object.entries(shape.required)) if (!ofKind(value[key], kind)) return false;
  for (const [key, kind] of Object.entries(shape.optional ?? {})) {
    const v = value[key];
    if (v !== undefined && v !== null && !ofKind(v, kind)) return false;
  }
  return true;
}

/** The record with its optional fields of another kind left out. */
function withoutOdd(value: Record<string, unknown>, shape: RecordShape): { kept: Record<string, unknown>; dropped: number } {
  const kept = { ...value };
  let dropped = 0;
  for (const [key, kind] of Object.entries(shape.optional ?? {})) {
    const v = kept[key];
    if (v !== undefined && v !== null && !ofKind(v, kind)) {
      delete kept[key];
      dropped++;
    }
  }
  return { kept, dropped };
}

const kBook: RecordShape = {
  required: { bookId: 'string', title: 'string' },
  optional: {
    authorId: 'string', subTitle: 'string', summary: 'string', serie: 'number', seriesId: 'string', publicationDate: 'string',
    desiredWordCount: 'number', totalWordCount: 'number', coverImage: 'string', tools: 'object', isPublished: 'boolean',
  },
};
const kChapter: RecordShape = { required: { chapterId: 'string', title: 'string', chapterOrder: 'number' }, optional: { chapterContent: 'object' } };
const kUser: RecordShape = {
  required: { id: 'string' },
  optional: {
    username: 'string', email: 'string', firstName: 'string', lastName: 'string', lang: 'string', writingLevel: 'number',
    publishedBooks: 'number', twoFactorEnabled: 'boolean', termsAccepted: 'boolean', guideTour: 'array',
  },
};

// The creates that answer the new element's record: its id is what the window keeps and opens.
const kSpell: RecordShape = {
  required: { id: 'id', name: 'string' },
  optional: {
    description: 'string', appearance: 'string', tags: 'array', powerLevel: 'string', components: 'string', limitations: 'string',
    notes: 'string', seriesSpellId: 'string',
  },
};
const kTag: RecordShape = { required: { id: 'id', name: 'string' }, optional: { color: 'string' } };
const kImportedBook: RecordShape = { required: { bookId: 'id' } };

/** What a check makes of an answer: the value to hand on (entries dropped counted), or why it is none. */
type Checked = { value: unknown; dropped: number } | { refused: string };
type Check = (answer: unknown) => Checked;

const ok = (value: unknown, dropped = 0): Checked => ({ value, dropped });
const refused = (why: string): Checked => ({ refused: why });

const anId: Check = (a) => (isServiceId(a) ? ok(a) : refused('not an id of the service'));
const aBoolean: Check = (a) => (typeof a === 'boolean' ? ok(a) : refused('not a boolean'));
const aToken: Check = (a) => (isToken(a) ? ok(a) : refused('not a token'));
/** A first factor's answer: the access token, or the two-factor step with its pending token. */
const aLogin: Check = (a) => {
  if (isToken(a)) return ok(a);
  if (isObject(a) && a.requiresTwoFactor === true && isToken(a.pendingToken)) return ok({ requiresTwoFactor: true, pendingToken: a.pendingToken });
  return refused('not a login record');
};
/** A save that named the text it was typed on: whether it was stored, the copies kept, to take back. */
const kMetSave: RecordShape = { required: { stored: 'boolean', textConflicts: 'array', sendBack: 'object' } };
const aSave: Check = (a) => (typeof a === 'boolean' ? ok(a) : fitsRecord(a, kMetSave) ? ok(a) : refused('neither a boolean nor a save record'));
const aRecord = (shape: RecordShape): Check => (a) => {
  if (!fitsRecord(a, { required: shape.required })) return refused('not a record of the route');
  const { kept, dropped } = withoutOdd(a, shape);
  return ok(kept, dropped);
};
const aListOf = (shape: RecordShape): Check => (a) => {
  if (!Array.isArray(a)) return refused('not a list');
  const kept = a.filter((entry) => fitsRecord(entry, shape));
  return ok(kept, a.length - kept.length);
};
const aUser: Check = (a) => {
  const checked = aRecord(kUser)(a);
  return 'value' in checked && (checked.value as { id: string }).id === '' ? refused('a user without id') : checked;
};

// The creates of the screens answer the new element's id.
const kIdAnswers = [
  'POST book/add', 'POST chapter/add', 'POST book/issue/add', 'POST book/incident/new', 'POST book/plot/new', 'POST chapter/resume/add',
  'POST character/add', 'POST character/attribute/add', 'POST location/section/add', 'POST location/element/add', 'POST location/sub-element/add',
  'POST book/world/add', 'POST book/world/element/add', 'POST note/add', 'POST series/add', 'POST series/character/add',
  'POST series/character/attribute/add', 'POST series/location/section/add', 'POST series/location/element/add',
  'POST series/location/sub-element/add', 'POST series/world/add', 'POST series/world/element/add', 'POST series/spell/add',
  'POST series/spell/tag/add',
] as const;

const kChecks: Record<string, Check> = {
  ...Object.fromEntries(kIdAnswers.map((key) => [key, anId])),
  'POST spell/add': aRecord(kSpell),
  'POST spell/tag/add': aRecord(kTag),
  'POST note/tag/add': aRecord(kTag),
  'POST book/import': aRecord(kImportedBook),
  'POST series/book/add': aBoolean,
  'POST lumora/generate/add': aBoolean,
  'POST chapter/content': aSave,
  'POST login': aLogin,
  'POST auth/google': aLogin,
  'POST auth/facebook': aLogin,
  'POST auth/apple': aLogin,
  'POST twofactor/validate': aToken,
  'POST twofactor/recovery-codes/validate': aToken,
  'GET user/infos': aUser,
  'GET user/terms/accepted': aBoolean,
  'GET books': aListOf(kBook),
  'GET book/chapters': aListOf(kChapter),
};

/** Whether the route's answers are checked here (the others are only required to be JSON). */
export function hasAnswerShape(key: string): boolean {
  return key in kChecks;
}

const trimListeners = new Set<(key: string, dropped: number) => void>();
/** Told whenever entries of an answer were left out for not being of its shape. */
export function onAnswerTrimmed(listener: (key: string, dropped: number) => void): () => void {
  trimListeners.add(listener);
  return () => trimListeners.delete(listener);
}

/**
 * The answer of `key` as the window may take it: throws a ForeignAnswerError when it is not of the
 * route's shape; a list or record comes back without its entries or fields of another shape.
 */
export function checkAnswer<T>(key: string, answer: T): T {
  const check = kChecks[key];
  if (!check) return answer;
  const checked = check(answer);
  if ('refused' in checked) throw new ForeignAnswerError(200, `${key}: ${checked.refused}: ${describe(answer)}`);
  if (checked.dropped > 0) {
    console.warn(`${key}: ${checked.dropped} entries not of the answer's shape left out`);
    for (const listener of [...trimListeners]) listener(key, checked.dropped);
  }
  return checked.value as T;
}

/** A short account of a value, for the log. */
function describe(value: unknown): string {
  const text = typeof value === 'string' ? value : JSON.stringify(value) ?? String(value);
  return text.length > 120 ? `${text.slice(0, 120)}…` : text;
}
