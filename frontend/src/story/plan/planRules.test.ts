import { describe, expect, test } from 'vitest';
import type { ActChapter, BookStory } from '../../api/commands';
import {
  addLink,
  linkRequest,
  matchingChapters,
  nextChapterOrder,
  planFromStory,
  plotPointRequest,
  removeLink,
  savePayload,
  setLinkSummary,
  shiftChapterOrder,
  type StoryPlan,
  withMainChapters,
} from './planRules';

const link = (chapterInfoId: string, chapterId: string, actId: number, extra: Partial<ActChapter> = {}): ActChapter => ({
  chapterInfoId,
  chapterId,
  title: chapterId,
  chapterOrder: 1,
  actId,
  incidentId: '0',
  plotPointId: '0',
  summary: '',
  goal: '',
  ...extra,
});

// A small book: the sheet chapter, two chapters, c1 linked from acts 1, 2 (incident) and 3 (plot point).
const story: BookStory = {
  acts: [
    { id: 1, summary: 'setup', chapters: [link('l1', 'c1', 1), link('l2', 'c2', 1)] },
    { id: 2, incidents: [{ incidentId: 'i1', title: 'Fire', summary: '', chapters: [link('l3', 'c1', 2, { incidentId: 'i1' })] }] },
    { id: 3, plotPoints: [{ plotPointId: 'p1', title: 'Flight', summary: '', linkedIncidentId: 'i1', chapters: [link('l4', 'c1', 3, { plotPointId: 'p1' })] }] },
  ],
  issues: [{ id: 'q1', name: 'Who lit it?' }],
  mainChapter: [
    { chapterId: 'c2', title: 'Two', chapterOrder: 2 },
    { chapterId: 'sheet', title: 'The book', chapterOrder: -1 },
    { chapterId: 'c1', title: 'One', chapterOrder: 1 },
  ],
};

test('the loaded plan has five acts and the main chapters by order, without the sheet chapter', () => {
  const plan = planFromStory(story);
  expect(plan.acts.map((a) => a.id)).toEqual([1, 2, 3, 4, 5]);
  expect(plan.acts[3]).toEqual({ id: 4, summary: '', chapters: [], incidents: [], plotPoints: [] });
  expect(plan.mainChapters.map((c) => c.chapterId)).toEqual(['c1', 'c2']);
});

test('removing a main chapter drops its links from every act, incident and plot point before the save', () => {
  const plan = planFromStory(story);
  const without = withMainChapters(plan, plan.mainChapters.filter((c) => c.chapterId !== 'c1'));
  const body = savePayload('b1', without);
  expect(body.acts[0].chapters?.map((l) => l.chapterInfoId)).toEqual(['l2']);
  expect(body.acts[1].incidents?.[0].chapters).toEqual([]);
  expect(body.acts[2].plotPoints?.[0].chapters).toEqual([]);
  expect(body.mainChapters).toEqual([{ chapterId: 'c2', title: 'Two', chapterOrder: 2 }]);
  expect(body.issues).toEqual(story.issues);
});

test('the save never sends a link to a chapter that is not a main chapter', () => {
  const plan = planFromStory(story);
  const stale = { ...plan, mainChapters: plan.mainChapters.slice(1) };
  expect(savePayload('b1', stale).acts[0].chapters?.map((l) => l.chapterId)).toEqual(['c2']);
});

describe('plot points and links', () => {
  test.each([
    { incidentId: undefined, sent: '' },
    { incidentId: null, sent: '' },
    { incidentId: '', sent: '' },
    { incidentId: '0', sent: '' },
    { incidentId: 'i1', sent: 'i1' },
  ])('a plot point added with incident $incidentId carries "$sent"', ({ incidentId, sent }) => {
    expect(plotPointRequest('b1', ' Flight ', incidentId)).toEqual({ bookId: 'b1', name: 'Flight', incidentId: sent });
  });

  test.each([
    { target: { kind: 'act', actId: 4 } as const, actId: 4, plotId: null, incidentId: null },
    { target: { kind: 'incident', incidentId: 'i1' } as const, actId: 2, plotId: null, incidentId: 'i1' },
    { target: { kind: 'plotPoint', plotPointId: 'p1' } as const, actId: 3, plotId: 'p1', incidentId: null },
  ])('a link to $target.kind', ({ target, actId, plotId, incidentId }) => {
    expect(linkRequest('b1', 'c2', target)).toEqual({ bookId: 'b1', chapterId: 'c2', actId, plotId, incidentId });
  });

  test('a new link lands on its target only, and leaves by its id', () => {
    const plan = planFromStory(story);
    const linked = addLink(plan, { kind: 'incident', incidentId: 'i1' }, 'l9', plan.mainChapters[1]);
    const incident = linked.acts[1].incidents[0];
    expect(incident.chapters.map((l) => [l.chapterInfoId, l.incidentId, l.plotPointId])).toEqual([
      ['l3', 'i1', '0'],
      ['l9', 'i1', '0'],
    ]);
    expect(linked.acts[0].chapters).toHaveLength(2);
    expect(removeLink(linked, 'l9')).toEqual(plan);
  });

  // A long plan draws an incident or a plot point again only when it is a new object.
  test.each([
    { change: 'a link removed', apply: (p: StoryPlan) => removeLink(p, 'l3'), changed: ['i1'] },
    { change: "a link's summary typed", apply: (p: StoryPlan) => setLinkSummary(p, 'l4', 'Run'), changed: ['p1'] },
    { change: 'a chapter without links removed', apply: (p: StoryPlan) => withMainChapters(p, p.mainChapters.filter((c) => c.chapterId !== 'c3')), changed: [] },
    { change: 'a linked chapter removed', apply: (p: StoryPlan) => withMainChapters(p, p.mainChapters.filter((c) => c.chapterId !== 'c1')), changed: ['i1', 'p1'] },
  ])('$change leaves the incidents and plot points it does not touch as they were', ({ apply, changed }) => {
    const plan = planFromStory({ ...story, mainChapter: [...(story.mainChapter ?? []), { chapterId: 'c3', title: 'Three', chapterOrder: 3 }] });
    plan.acts[1].incidents.push({ incidentId: 'i2', title: 'Storm', summary: '', chapters: [link('l5', 'c2', 2, { incidentId: 'i2' })] });
    const items = (p: StoryPlan): [string, object][] => [...p.acts[1].incidents.map((i): [string, object] => [i.incidentId, i]), ...p.acts[2].plotPoints.map((x): [string, object] => [x.plotPointId, x])];
    const before = new Map<string, object>(items(plan));
    expect(items(apply(plan)).filter(([id, item]) => before.get(id) !== item).map(([id]) => id)).toEqual(changed);
  });
});

describe('main chapter orders', () => {
  test.each([
    { orders: [], next: 0 },
    { orders: [0], next: 1 },
    { orders: [1, 5, 2], next: 6 },
  ])('after $orders a new chapter starts at $next', ({ orders, next }) => {
    expect(nextChapterOrder(orders.map((o, i) => ({ chapterId: String(i), title: '', chapterOrder: o })))).toBe(next);
  });

  test('up and down change one chapter by one, never below 0', () => {
    const list = [
      { chapterId: 'a', title: 'A', chapterOrder: 0 },
      { chapterId: 'b', title: 'B', chapterOrder: 3 },
    ];
    expect(shiftChapterOrder(list, 'a', -1)).toEqual(list);
    expect(shiftChapterOrder(list, 'b', -1).map((c) => c.chapterOrder)).toEqual([0, 2]);
    expect(shiftChapterOrder(list, 'a', 1).map((c) => c.chapterOrder)).toEqual([1, 3]);
  });
});

describe('the chapters a link picker offers', () => {
  const chapters = [
    { chapterId: 'a', title: 'L’Été', chapterOrder: 1 },
    { chapterId: 'b', title: 'Orage', chapterOrder: 2 },
    { chapterId: 'c', title: 'Ete indien', chapterOrder: 12 },
    { chapterId: 'd', title: 'Retour', chapterOrder: 21 },
  ];
  test.each([
    { query: '', limit: 10, ids: ['a', 'b', 'c', 'd'], more: 0 },
    { query: '', limit: 2, ids: ['a', 'b'], more: 2 },
    { query: '  été ', limit: 10, ids: ['a', 'c'], more: 0 },
    { query: 'ETE', limit: 1, ids: ['a'], more: 1 },
    { query: '12.', limit: 10, ids: ['c'], more: 0 },
    { query: '1', limit: 10, ids: ['a', 'c', 'd'], more: 0 },
    { query: 'nuit', limit: 10, ids: [], more: 0 },
  ])('"$query", at most $limit', ({ query, limit, ids, more }) => {
    const found = matchingChapters(chapters, query, limit);
    expect(found.choices.map((c) => c.chapterId)).toEqual(ids);
    expect(found.more).toBe(more);
  });
});
