import { describe, expect, it } from 'vitest';
import type { SyncedBook, SyncedContent, SyncedNote, SyncedSeries } from '../api/commands';
import { agreedRows, bookConflicts, compareBooks, compareSeries, sameSecondRenames, textsToMergeFirst } from './compare';
import { deriveBookLists, detectBookSyncStatus } from './derive';

// Texts as a summary without digests gives them: compared by their times.
const untexted = <T>(rows: { id: string; lastUpdate: number }[]) => rows as T[];

// A realistic small book summary; each case edits a deep copy of it.
function book(id = 'b1'): SyncedBook {
  return {
    id,
    title: 'T',
    lastUpdate: 100,
    chapters: [
      { id: 'c1', name: 'One', lastUpdate: 100, contents: untexted<SyncedContent>([{ id: 'c1v1', lastUpdate: 100 }, { id: 'c1v2', lastUpdate: 100 }]), info: { id: 'c1i', lastUpdate: 100 } },
      { id: 'c2', name: 'Two', lastUpdate: 100, contents: untexted<SyncedContent>([{ id: 'c2v1', lastUpdate: 100 }]), info: null },
    ],
    characters: [{ id: 'ch1', name: 'Ann', lastUpdate: 100, attributes: [{ id: 'a1', name: 'x', lastUpdate: 100 }, { id: 'a2', name: 'y', lastUpdate: 100 }] }],
    locations: [
      { id: 'l1', name: 'City', lastUpdate: 100, elements: [{ id: 'le1', name: 'Street', lastUpdate: 100, subElements: [{ id: 'ls1', name: 'House', lastUpdate: 100 }] }] },
    ],
    worlds: [{ id: 'w1', name: 'W', lastUpdate: 100, elements: [{ id: 'we1', name: 'e', lastUpdate: 100 }] }],
    incidents: [{ id: 'in1', name: 'i', lastUpdate: 100 }],
    plotPoints: [{ id: 'p1', name: 'p', lastUpdate: 100 }],
    issues: [{ id: 'is1', name: 's', lastUpdate: 100 }],
    actSummaries: [{ id: 'act1', lastUpdate: 100 }],
    guideLine: { lastUpdate: 100 },
    aiGuideLine: null,
    bookTools: { lastUpdate: 100, charactersEnabled: true, worldsEnabled: true, locationsEnabled: true, spellsEnabled: true, notesEnabled: true },
    spells: [{ id: 'sp1', name: 'fire', lastUpdate: 100 }],
    spellTags: [{ id: 'st1', name: 'hot', lastUpdate: 100 }],
    notes: untexted<SyncedNote>([{ id: 'n1', lastUpdate: 100 }]),
    noteTags: [{ id: 'nt1', lastUpdate: 100 }],
  };
}
const copy = <T>(x: T): T => structuredClone(x);
const edited = (fn: (b: SyncedBook) => void) => {
  const b = copy(book());
  fn(b);
  return b;
};
/** Only the non-empty lists and true flags of a comparison record. */
function listed(r: object | null): Record<string, unknown> | null {
  if (!r) return null;
  return Object.fromEntries(Object.entries(r).filter(([k, v]) => k !== 'id' && (v === true || (Array.isArray(v) && v.length > 0))));
}

describe('compareBooks', () => {
  const cases: { name: string; a: SyncedBook; b: SyncedBook; want: Record<string, unknown> | null }[] = [
    { name: 'identical summaries', a: book(), b: book(), want: null },
    { name: 'one content a second older in b', a: book(), b: edited((b) => (b.chapters[0].contents[1].lastUpdate = 99)), want: { chapterContents: ['c1v2'] } },
    { name: 'a chapter missing from b brings its contents and info', a: book(), b: edited((b) => b.chapters.splice(0, 1)), want: { chapters: ['c1'], chapterContents: ['c1v1', 'c1v2'], chapterInfos: ['c1i'] } },
    {
      name: 'an older chapter in b is listed with the contents b lacks',
      a: book(),
      b: edited((b) => {
        b.chapters[0].lastUpdate = 50;
        b.chapters[0].contents = [b.chapters[0].contents[0]];
      }),
      want: { chapters: ['c1'], chapterContents: ['c1v2'] },
    },
    { name: 'an info only in a', a: book(), b: edited((b) => (b.chapters[0].info = null)), want: { chapterInfos: ['c1i'] } },
    { name: 'an info later in a, under another id in b', a: book(), b: edited((b) => (b.chapters[0].info = { id: 'other', lastUpdate: 90 })), want: { chapterInfos: ['c1i'] } },
    { name: 'an info only in b', a: edited((a) => (a.chapters[0].info = null)), b: book(), want: null },
    { name: 'equal times list nothing, whatever the names', a: edited((a) => (a.characters[0].name = 'Bea')), b: book(), want: null },
    { name: 'a missing time in b lists nothing', a: book(), b: edited((b) => delete (b.spells[0] as Partial<SyncedBook['spells'][0]>).lastUpdate), want: null },
    { name: 'a missing time in a lists nothing', a: edited((a) => ((a.chapters[1] as { lastUpdate?: number }).lastUpdate = undefined)), b: book(), want: null },
    { name: 'a newer b lists nothing', a: book(), b: edited((b) => (b.notes[0].lastUpdate = 200)), want: null },
    { name: 'a character missing from b brings its attributes', a: book(), b: edited((b) => (b.characters = [])), want: { characters: ['ch1'], characterAttributes: ['a1', 'a2'] } },
    { name: 'one attribute older in b', a: book(), b: edited((b) => (b.characters[0].attributes[0].lastUpdate = 1)), want: { characterAttributes: ['a1'] } },
    { name: 'a location missing from b brings all three levels', a: book(), b: edited((b) => (b.locations = [])), want: { locations: ['l1'], locationElements: ['le1'], locationSubElements: ['ls1'] } },
    { name: 'an element missing from b brings its sub-elements', a: book(), b: edited((b) => (b.locations[0].elements = [])), want: { locationElements: ['le1'], locationSubElements: ['ls1'] } },
    { name: 'a sub-element later in a', a: edited((a) => (a.locations[0].elements[0].subElements[0].lastUpdate = 101)), b: book(), want: { locationSubElements: ['ls1'] } },
    { name: 'a world missing from b brings its elements', a: book(), b: edited((b) => (b.worlds = [])), want: { worlds: ['w1'], worldElements: ['we1'] } },
    {
      name: 'the flat lists',
      a: book(),
      b: edited((b) => {
        b.incidents = [];
        b.plotPoints[0].lastUpdate = 1;
        b.issues = [];
        b.actSummaries = [];
        b.spells = [];
        b.spellTags = [];
        b.notes = [];
        b.noteTags = [];
      }),
      want: { incidents: ['in1'], plotPoints: ['p1'], issues: ['is1'], actSummaries: ['act1'], spells: ['sp1'], spellTags: ['st1'], notes: ['n1'], noteTags: ['nt1'] },
    },
    { name: 'a guideline only in a', a: book(), b: edited((b) => (b.guideLine = null)), want: { guideLine: true } },
    { name: 'a guideline only in b', a: edited((a) => (a.guideLine = null)), b: book(), want: null },
    { name: 'tool switches later in a', a: edited((a) => (a.bookTools!.lastUpdate = 300)), b: book(), want: { bookTools: true } },
    { name: 'the book row alone changed', a: edited((a) => ((a.lastUpdate = 999), (a.title = 'New'))), b: book(), want: null },
    {
      name: 'the first element of b with an id is the one compared',
      a: book(),
      b: edited((b) => b.issues.push({ id: 'is1', name: 'dup', lastUpdate: 1 })),
      want: null,
    },
  ];
  it.each(cases)('$name', ({ a, b, want }) => {
    const r = compareBooks(a, b);
    expect(listed(r)).toEqual(want);
    if (r) expect(r.id).toBe(a.id);
  });

  it('answers the comparison record in the back end key order', () => {
    const r = compareBooks(book(), edited((b) => (b.guideLine = null)));
    expect(Object.keys(r!)).toEqual([
      'id', 'chapters', 'chapterContents', 'chapterInfos', 'characters', 'characterAttributes', 'locations', 'locationElements',
      'locationSubElements', 'worlds', 'worldElements', 'incidents', 'plotPoints', 'issues', 'actSummaries', 'guideLine',
      'aiGuideLine', 'bookTools', 'spells', 'spellTags', 'notes', 'noteTags',
    ]);
  });
});

function series(): SyncedSeries {
  return {
    id: 's1',
    name: 'Saga',
    lastUpdate: 100,
    books: [{ bookId: 'b1', order: 1, lastUpdate: 100 }, { bookId: 'b2', order: 2, lastUpdate: 100 }],
    characters: [{ id: 'sc1', name: 'Hero', lastUpdate: 100, attributes: [{ id: 'sa1', name: 'x', lastUpdate: 100 }] }],
    worlds: [{ id: 'sw1', name: 'W', lastUpdate: 100, elements: [{ id: 'swe1', name: 'e', lastUpdate: 100 }] }],
    locations: [{ id: 'sl1', name: 'L', lastUpdate: 100, elements: [{ id: 'sle1', name: 'E', lastUpdate: 100, subElements: [{ id: 'sls1', name: 'S', lastUpdate: 100 }] }] }],
    spells: [{ id: 'ss1', name: 'ice', lastUpdate: 100 }],
    spellTags: [{ id: 'sst1', name: 'cold', lastUpdate: 100 }],
    notes: [{ id: 'sn1', lastUpdate: 100, name: '', digest: 'd-sn1', base: 'd-sn1' }],
    noteTags: [{ id: 'snt1', lastUpdate: 100 }],
  };
}
const seriesEdited = (fn: (s: SyncedSeries) => void) => {
  const s = copy(series());
  fn(s);
  return s;
};

describe('compareSeries', () => {
  const cases: { name: string; a: SyncedSeries; b: SyncedSeries; want: Record<string, unknown> | null }[] = [
    { name: 'identical', a: series(), b: series(), want: null },
    { name: 'the series row, name and description are not compared', a: seriesEdited((s) => ((s.lastUpdate = 500), (s.name = 'X'), (s.description = 'd'))), b: series(), want: null },
    { name: 'books matched by book id', a: series(), b: seriesEdited((s) => ((s.books[0].lastUpdate = 1), s.books.splice(1, 1))), want: { books: ['b1', 'b2'] } },
    { name: 'a character missing brings its attributes', a: series(), b: seriesEdited((s) => (s.characters = [])), want: { characters: ['sc1'], characterAttributes: ['sa1'] } },
    { name: 'a world element older', a: series(), b: seriesEdited((s) => (s.worlds[0].elements[0].lastUpdate = 2)), want: { worldElements: ['swe1'] } },
    { name: 'a later location with the elements b lacks', a: seriesEdited((s) => (s.locations[0].lastUpdate = 200)), b: seriesEdited((s) => (s.locations[0].elements = [])), want: { locations: ['sl1'], locationElements: ['sle1'], locationSubElements: ['sls1'] } },
    { name: 'an element missing brings its sub-elements', a: series(), b: seriesEdited((s) => (s.locations[0].elements = [])), want: { locationElements: ['sle1'], locationSubElements: ['sls1'] } },
    { name: 'spells and tags', a: series(), b: seriesEdited((s) => ((s.spells = []), (s.spellTags[0].lastUpdate = 3))), want: { spells: ['ss1'], spellTags: ['sst1'] } },
    { name: 'the series own notes and note tags', a: series(), b: seriesEdited((s) => ((s.notes = []), (s.noteTags[0].lastUpdate = 3))), want: { notes: ['sn1'], noteTags: ['snt1'] } },
    {
      name: 'notes absent on an older peer count as none',
      a: series(),
      b: seriesEdited((s) => {
        delete (s as Partial<SyncedSeries>).notes;
        delete (s as Partial<SyncedSeries>).noteTags;
      }),
      want: { notes: ['sn1'], noteTags: ['snt1'] },
    },
  ];
  it.each(cases)('$name', ({ a, b, want }) => expect(listed(compareSeries(a, b))).toEqual(want));
  it.each([
    { name: 'changed only on the service comes here, whatever the times', local: { digest: 'd0', base: 'd0', lastUpdate: 900 }, server: { digest: 'd1', lastUpdate: 100 }, toServer: [], fromServer: ['sn1'] },
    { name: 'changed only here goes to the service, whatever the times', local: { digest: 'd1', base: 'd0', lastUpdate: 100 }, server: { digest: 'd0', lastUpdate: 900 }, toServer: ['sn1'], fromServer: [] },
    { name: 'equal texts move nothing', local: { digest: 'd1', base: 'd0', lastUpdate: 100 }, server: { digest: 'd1', lastUpdate: 900 }, toServer: [], fromServer: [] },
  ])('a series note $name', ({ local, server, toServer, fromServer }) => {
    const here = seriesEdited((s) => (s.notes = [{ id: 'sn1', ...local } as never]));
    const there = seriesEdited((s) => (s.notes = [{ id: 'sn1', ...server } as never]));
    expect(compareSeries(here, there, undefined, true)?.notes ?? []).toEqual(toServer);
    expect(compareSeries(there, here, undefined, false)?.notes ?? []).toEqual(fromServer);
  });
  it('lists only the links to books the other side keeps', () => {
    const b = seriesEdited((s) => (s.books = []));
    expect(listed(compareSeries(series(), b, (id) => id === 'b2'))).toEqual({ books: ['b2'] });
    expect(compareSeries(series(), b, () => false)).toBeNull();
  });
});

describe('the derived book lists and the card status', () => {
  const older = edited((b) => (b.chapters[1].contents[0].lastUpdate = 1));
  const newerLocal = edited((b) => (b.chapters[1].contents[0].lastUpdate = 1000));
  const server = [book('only-server'), book('same'), { ...book('stale-local'), chapters: book().chapters }, { ...older, id: 'stale-server' }, { ...book('both-ways') }];
  const local = [
    { ...book('both-ways'), issues: [{ id: 'is1', name: 's', lastUpdate: 200 }], notes: [] },
    { ...newerLocal, id: 'stale-server' },
    book('same'),
    { ...older, id: 'stale-local' },
    book('only-local'),
  ];
  const lists = deriveBookLists(server, local);

  it('holds each book in the lists its two summaries call for, in each side order', () => {
    expect(lists.serverOnly.map((b) => b.id)).toEqual(['only-server']);
    expect(lists.localOnly.map((b) => b.id)).toEqual(['only-local']);
    expect(lists.toSyncFromServer.map((c) => [c.id, listed(c)])).toEqual([
      ['stale-local', { chapterContents: ['c2v1'] }],
      ['both-ways', { notes: ['n1'] }],
    ]);
    expect(lists.toSyncToServer.map((c) => [c.id, listed(c)])).toEqual([
      ['both-ways', { issues: ['is1'] }],
      ['stale-server', { chapterContents: ['c2v1'] }],
    ]);
  });

  const statuses: [string, boolean, string][] = [
    ['only-server', false, 'server-only'],
    ['only-local', false, 'local-only'],
    ['both-ways', false, 'to-sync-from-server'],
    ['stale-server', false, 'to-sync-to-server'],
    ['same', false, 'synced'],
    ['unknown', false, 'synced'],
    ['only-server', true, 'synced'],
    ['both-ways', true, 'synced'],
  ];
  it.each(statuses)('%s, offline %s: %s', (id, offline, want) => expect(detectBookSyncStatus(id, offline, lists)).toBe(want));
});

describe('texts by what changed since the last exchange', () => {
  type Side = { id?: string; digest?: string; base?: string | null; at: number };
  // One chapter version and one note on each side, as this machine and the service summarise them.
  function pair(local: Side, server: Side) {
    const summary = (s: Side, mine: boolean): SyncedBook => {
      const b = copy(book());
      // A service of an earlier release gives no digest: the key is absent, as in its summaries.
      const text = { lastUpdate: s.at, digest: s.digest as string, base: mine ? s.base ?? null : null };
      if (s.digest === undefined) delete (text as { digest?: string }).digest;
      b.chapters = [{ id: 'c1', name: 'Le départ', lastUpdate: 100, contents: [{ id: s.id ?? 'v3', version: 3, ...text }], info: null }];
      b.notes = [{ id: 'n1', name: 'Carnet', ...text }];
      return b;
    };
    return { local: summary(local, true), server: summary(server, false) };
  }
  const cases: { name: string; local: Side; server: Side; send: boolean; fetch: boolean; conflict: boolean }[] = [
    { name: 'the same text', local: { digest: 'o', base: 'o', at: 100 }, server: { digest: 'o', at: 100 }, send: false, fetch: false, conflict: false },
    { name: 'changed here only, with a clock behind', local: { digest: 'x', base: 'o', at: 90 }, server: { digest: 'o', at: 100 }, send: true, fetch: false, conflict: false },
    { name: 'changed there only, with a clock behind', local: { digest: 'o', base: 'o', at: 100 }, server: { digest: 'y', at: 90 }, send: false, fetch: true, conflict: false },
    { name: 'changed on both sides', local: { digest: 'x', base: 'o', at: 120 }, server: { digest: 'y', at: 110 }, send: true, fetch: false, conflict: true },
    { name: 'changed on both sides in the same second', local: { digest: 'x', base: 'o', at: 120 }, server: { digest: 'y', at: 120 }, send: true, fetch: false, conflict: true },
    { name: 'both changed to the same text', local: { digest: 'z', base: 'o', at: 120 }, server: { digest: 'z', at: 130 }, send: false, fetch: false, conflict: false },
    { name: 'never exchanged and different', local: { digest: 'x', base: null, at: 100 }, server: { digest: 'y', at: 200 }, send: true, fetch: false, conflict: true },
    // After a restored service every base is stale ("~"): the text is sent, and the service keeps
    // a copy (so the writer is told) only where neither side's text is the one exchanged.
    { name: 'a stale base, written here since', local: { digest: 'x', base: '~x', at: 120 }, server: { digest: 'o', at: 100 }, send: true, fetch: false, conflict: false },
    { name: 'a stale base, written there since', local: { digest: 'o', base: '~o', at: 100 }, server: { digest: 'y', at: 120 }, send: true, fetch: false, conflict: false },
    { name: 'a stale base, both written since', local: { digest: 'x', base: '~o', at: 120 }, server: { digest: 'y', at: 110 }, send: true, fetch: false, conflict: true },
    { name: 'equal texts under two ids settle on the later', local: { id: 'va', digest: 'o', base: 'o', at: 100 }, server: { id: 'vb', digest: 'o', at: 101 }, send: false, fetch: true, conflict: false },
    // A service of an earlier release states no digest: what changed here still tells the way.
    { name: 'no digest there, changed here in the second it was exchanged', local: { digest: 'x', base: 'o', at: 100 }, server: { at: 100 }, send: true, fetch: false, conflict: false },
    { name: 'no digest there, changed here, later there', local: { digest: 'x', base: 'o', at: 100 }, server: { at: 120 }, send: true, fetch: false, conflict: false },
    { name: 'no digest there, not changed here, later there', local: { digest: 'o', base: 'o', at: 100 }, server: { at: 120 }, send: false, fetch: true, conflict: false },
    { name: 'no digest there, not changed here, earlier there', local: { digest: 'o', base: 'o', at: 120 }, server: { at: 100 }, send: false, fetch: false, conflict: false },
    { name: 'no digest there and never exchanged here: by the times', local: { digest: 'x', base: null, at: 100 }, server: { at: 120 }, send: false, fetch: true, conflict: false },
  ];
  for (const c of cases)
    it(c.name, () => {
      const { local, server } = pair(c.local, c.server);
      const toServer = compareBooks(local, server, true);
      const fromServer = compareBooks(server, local, false);
      expect(toServer?.chapterContents.length ?? 0).toBe(c.send ? 1 : 0);
      expect(fromServer?.chapterContents.length ?? 0).toBe(c.fetch ? 1 : 0);
      if (!c.name.includes('ids')) {
        expect(toServer?.notes.length ?? 0).toBe(c.send ? 1 : 0);
        expect(fromServer?.notes.length ?? 0).toBe(c.fetch ? 1 : 0);
      }
      expect(bookConflicts(local, server)).toEqual(c.conflict ? [{ kind: 'chapter', name: 'Le départ' }, { kind: 'note', name: 'Carnet' }] : []);
    });

  it('a version first written on both sides meets by its version, not its id', () => {
    const { local, server } = pair({ id: 'va', digest: 'x', base: null, at: 100 }, { id: 'vb', digest: 'y', at: 100 });
    expect(compareBooks(local, server, true)?.chapterContents).toEqual(['va']);
    expect(compareBooks(server, local, false)).toBeNull();
  });
});

describe('texts taken from a service before digests first', () => {
  // This machine's version 2 of chapter c1 and note n1, changed here since the last exchange.
  const local = edited((b) => {
    b.chapters[0].contents = [{ id: 'c1v2', version: 2, lastUpdate: 120, digest: 'here', base: 'was' }];
    b.notes = [{ id: 'n1', name: 'Carnet', lastUpdate: 120, digest: 'here', base: 'was' }];
  });
  // A service of a release before digests lists a chapter's versions by id and time alone.
  const earlier = (contents: object[]) => edited((b) => (b.chapters[0].contents = contents as SyncedContent[]));
  const cases: { name: string; server: SyncedBook; chapter: string | null }[] = [
    { name: 'a version listed by id alone is found by its id', server: earlier([{ id: 'c1v2', lastUpdate: 130 }]), chapter: 'c1v2' },
    { name: 'a version first written there under its own id is found by its number', server: earlier([{ id: 'other', version: 2, lastUpdate: 130 }]), chapter: 'other' },
    { name: 'another version of the chapter is not this one', server: earlier([{ id: 'c1v1', version: 1, lastUpdate: 130 }]), chapter: null },
    { name: 'a service that states digests merges as it receives', server: earlier([{ id: 'c1v2', version: 2, lastUpdate: 130, digest: 'there' }]), chapter: null },
  ];
  for (const c of cases)
    it(c.name, () => {
      const merged = textsToMergeFirst(local, c.server);
      expect(merged.filter((t) => t.kind === 'chapter')).toEqual(
        c.chapter ? [{ kind: 'chapter', name: 'One', id: 'c1v2', serverId: c.chapter, digest: 'here', base: 'was' }] : [],
      );
      // The note of a service without digests is found by its id whatever its chapters list.
      expect(merged.filter((t) => t.kind === 'note').map((t) => t.serverId)).toEqual(['n1']);
    });

  it('a version listed by id alone is one text on both sides: sent once, never also fetched', () => {
    const server = earlier([{ id: 'c1v2', lastUpdate: 130 }]);
    expect(compareBooks(local, server, true)?.chapterContents).toEqual(['c1v2']);
    expect(compareBooks(server, local, false)?.chapterContents ?? []).toEqual([]);
  });
});

describe('chapter links', () => {
  const linked = (id: string, at: number) => edited((b) => (b.chapters[0].info = { id, lastUpdate: at }));
  const cases: { name: string; a: SyncedBook; b: SyncedBook; want: string[] }[] = [
    { name: 'a later link under another id replaces the other', a: linked('i-a', 120), b: linked('i-b', 110), want: ['i-a'] },
    { name: 'an earlier link under another id does not', a: linked('i-a', 110), b: linked('i-b', 120), want: [] },
    { name: 'two links of the same second settle on the greater id', a: linked('i-b', 120), b: linked('i-a', 120), want: ['i-b'] },
    { name: 'the same link at the same time', a: linked('i-a', 120), b: linked('i-a', 120), want: [] },
  ];
  for (const c of cases)
    it(c.name, () => {
      expect(compareBooks(c.a, c.b)?.chapterInfos ?? []).toEqual(c.want);
      // Never both ways: the copies settle.
      if (c.want.length) expect(compareBooks(c.b, c.a)?.chapterInfos ?? []).toEqual([]);
    });
});

describe('rows in the same second by what changed here', () => {
  // Every row of a summary that takes a base, marked as this machine's summary marks it.
  function marked<T extends SyncedBook | SyncedSeries>(summary: T, changed: boolean | null, at: number): T {
    const s = copy(summary) as unknown as Record<string, { lastUpdate: number; changed?: boolean | null }[]>;
    const mark = (list: { lastUpdate: number; changed?: boolean | null; attributes?: never[]; elements?: never[]; subElements?: never[] }[] | undefined) => {
      for (const r of list ?? []) {
        r.lastUpdate = at;
        r.changed = changed;
        mark(r.attributes);
        mark(r.elements);
        mark(r.subElements);
      }
    };
    for (const kind of ['characters', 'locations', 'worlds', 'incidents', 'plotPoints', 'spells', 'spellTags']) mark(s[kind]);
    return s as unknown as T;
  }
  const everyBookRow = { characters: ['ch1'], characterAttributes: ['a1', 'a2'], locations: ['l1'], locationElements: ['le1'], locationSubElements: ['ls1'], worlds: ['w1'], worldElements: ['we1'], incidents: ['in1'], plotPoints: ['p1'], spells: ['sp1'], spellTags: ['st1'] };
  const everySeriesRow = { characters: ['sc1'], characterAttributes: ['sa1'], worlds: ['sw1'], worldElements: ['swe1'], locations: ['sl1'], locationElements: ['sle1'], locationSubElements: ['sls1'], spells: ['ss1'], spellTags: ['sst1'] };
  // The same rows as the two sides' summaries give them with their digests: `local` this
  // machine's (its bases too), `server` the service's, at their times.
  function digested<T extends SyncedBook | SyncedSeries>(summary: T, row: { digest?: string; base?: string | null; changed?: boolean | null; at: number }): T {
    const s = copy(summary) as unknown as Record<string, Record<string, unknown>[]>;
    const mark = (list: Record<string, unknown>[] | undefined) => {
      for (const r of list ?? []) {
        r.lastUpdate = row.at;
        if (row.digest !== undefined) r.digest = `${r.id}:${row.digest}`;
        if (row.base !== undefined) r.base = row.base === null ? null : `${r.id}:${row.base}`;
        if (row.changed !== undefined) r.changed = row.changed;
        for (const k of ['attributes', 'elements', 'subElements']) mark(r[k] as Record<string, unknown>[] | undefined);
      }
    };
    for (const kind of ['characters', 'locations', 'worlds', 'incidents', 'plotPoints', 'spells', 'spellTags']) mark(s[kind]);
    return s as unknown as T;
  }
  type Side = { digest?: string; base?: string | null; changed?: boolean | null; at: number };
  const byDigest: { name: string; local: Side; server: Side; send: boolean; fetch: boolean }[] = [
    // The service's row changed within the second this machine exchanged it: its time is the base's.
    { name: 'changed only on the service, in the second of the exchange', local: { digest: 'o', base: 'o', changed: false, at: 120 }, server: { digest: 'y', at: 120 }, send: false, fetch: true },
    { name: 'changed only on the service, with its clock behind', local: { digest: 'o', base: 'o', changed: false, at: 130 }, server: { digest: 'y', at: 110 }, send: false, fetch: true },
    { name: 'changed only here, with its clock behind', local: { digest: 'x', base: 'o', changed: true, at: 110 }, server: { digest: 'o', at: 130 }, send: true, fetch: false },
    { name: 'changed on both sides: sent, the service merges it', local: { digest: 'x', base: 'o', changed: true, at: 110 }, server: { digest: 'y', at: 130 }, send: true, fetch: false },
    { name: 'the same fields under two times: the service\'s comes here', local: { digest: 'z', base: 'o', changed: true, at: 150 }, server: { digest: 'z', at: 120 }, send: false, fetch: true },
    { name: 'the same row: nothing moves', local: { digest: 'z', base: 'z', changed: false, at: 120 }, server: { digest: 'z', at: 120 }, send: false, fetch: false },
    { name: 'never exchanged: the later', local: { digest: 'x', base: null, at: 150 }, server: { digest: 'y', at: 120 }, send: true, fetch: false },
    { name: 'never exchanged, the same second: the service\'s', local: { digest: 'x', base: null, at: 120 }, server: { digest: 'y', at: 120 }, send: false, fetch: true },
    // An older service gives no digests: by time, and this machine's mark at the same second.
    { name: 'no digest on the service: by time', local: { digest: 'x', base: 'o', changed: false, at: 120 }, server: { at: 130 }, send: false, fetch: true },
    { name: 'no digest on the service, the same second, changed here', local: { digest: 'x', base: 'o', changed: true, at: 120 }, server: { at: 120 }, send: true, fetch: false },
  ];
  for (const c of byDigest)
    it(`by digest: ${c.name}`, () => {
      const local = digested(book(), c.local);
      const server = digested(book(), c.server);
      expect(listed(compareBooks(local, server, true))).toEqual(c.send ? everyBookRow : null);
      expect(listed(compareBooks(server, local, false))).toEqual(c.fetch ? everyBookRow : null);
      const localSeries = digested(series(), c.local);
      const serverSeries = digested(series(), c.server);
      expect(listed(compareSeries(localSeries, serverSeries, undefined, true))).toEqual(c.send ? everySeriesRow : null);
      expect(listed(compareSeries(serverSeries, localSeries, undefined, false))).toEqual(c.fetch ? everySeriesRow : null);
    });

  it('rows alike on both sides whose exchange is not recorded here are named to be recorded', () => {
    // Alike and unrecorded (no base, or another one): named; alike and recorded, or unlike: not.
    const local = digested(book(), { digest: 'z', base: 'o', at: 120 });
    expect(agreedRows(local, digested(book(), { digest: 'z', at: 100 }))).toEqual(everyBookRow);
    expect(agreedRows(digested(book(), { digest: 'z', base: null, at: 120 }), digested(book(), { digest: 'z', at: 100 }))).toEqual(everyBookRow);
    expect(agreedRows(digested(book(), { digest: 'z', base: 'z', at: 120 }), digested(book(), { digest: 'z', at: 100 }))).toEqual({});
    expect(agreedRows(local, digested(book(), { digest: 'y', at: 100 }))).toEqual({});
    expect(agreedRows(digested(series(), { digest: 'z', base: 'o', at: 120 }), digested(series(), { digest: 'z', at: 100 }))).toEqual(everySeriesRow);
  });

  const cases: { name: string; changed: boolean | null; here: number; there: number; send: boolean; fetch: boolean }[] = [
    { name: 'changed here, the service changed in the same second', changed: true, here: 120, there: 120, send: true, fetch: false },
    { name: 'unchanged here, at the same time', changed: false, here: 120, there: 120, send: false, fetch: false },
    { name: 'no base, at the same time', changed: null, here: 120, there: 120, send: false, fetch: false },
    { name: 'changed here, the service later', changed: true, here: 120, there: 130, send: false, fetch: true },
    { name: 'changed here and later', changed: true, here: 130, there: 120, send: true, fetch: false },
  ];
  for (const c of cases)
    it(c.name, () => {
      const local = marked(book(), c.changed, c.here);
      const server = marked(book(), null, c.there);
      expect(listed(compareBooks(local, server, true))).toEqual(c.send ? everyBookRow : null);
      expect(listed(compareBooks(server, local, false))).toEqual(c.fetch ? everyBookRow : null);
      const localSeries = marked(series(), c.changed, c.here);
      const serverSeries = marked(series(), null, c.there);
      expect(listed(compareSeries(localSeries, serverSeries, undefined, true))).toEqual(c.send ? everySeriesRow : null);
      expect(listed(compareSeries(serverSeries, localSeries, undefined, false))).toEqual(c.fetch ? everySeriesRow : null);
    });

  it('a chapter renamed on both sides within one second takes the service’s title, told as a field changed on both', () => {
    const renamed = (title: string, at: number) => edited((b) => Object.assign(b.chapters[0], { name: title, lastUpdate: at }));
    const cases = [
      { name: 'the same second', here: renamed('Ici', 120), there: renamed('Là-bas', 120), fetch: true },
      { name: 'the same second, the same title', here: renamed('Ici', 120), there: renamed('Ici', 120), fetch: false },
      { name: 'the service later', here: renamed('Ici', 120), there: renamed('Là-bas', 121), fetch: true },
      { name: 'this side later', here: renamed('Ici', 121), there: renamed('Là-bas', 120), fetch: false },
    ];
    for (const c of cases) {
      expect(compareBooks(c.there, c.here, false)?.chapters ?? [], c.name).toEqual(c.fetch ? ['c1'] : []);
      expect(compareBooks(c.here, c.there, true)?.chapters ?? [], c.name).toEqual(c.fetch || c.name === 'the same second, the same title' ? [] : ['c1']);
    }
    expect(sameSecondRenames(cases[0].here, cases[0].there)).toEqual([{ id: 'c1', conflict: { kind: 'field', name: 'Là-bas', field: 'title' } }]);
    expect(sameSecondRenames(cases[2].here, cases[2].there)).toEqual([]);
  });

  it('a marker on the service side moves nothing', () => {
    const server = marked(book(), true, 120);
    expect(compareBooks(server, marked(book(), false, 120), false)).toBeNull();
  });
});
