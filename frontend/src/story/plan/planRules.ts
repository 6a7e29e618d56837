// The story plan as the panel holds it, and the rules that keep it whole between saves.
import type { ActChapter, ActProps, BookStory, ChapterProps, IncidentProps, IssueProps, PlotPointProps } from '../../api/commands';

export interface MainChapter {
  chapterId: string;
  title: string;
  chapterOrder: number;
}

export interface PlanIncident extends Omit<IncidentProps, 'chapters'> {
  chapters: ActChapter[];
}
export interface PlanPlotPoint extends Omit<PlotPointProps, 'chapters'> {
  chapters: ActChapter[];
}
export interface PlanAct {
  id: number;
  summary: string;
  chapters: ActChapter[];
  incidents: PlanIncident[];
  plotPoints: PlanPlotPoint[];
}

export interface StoryPlan {
  acts: PlanAct[];
  mainChapters: MainChapter[];
  issues: IssueProps[];
}

/** The act that holds the incidents, and the one that holds the plot points. */
export const kIncidentAct = 2;
export const kPlotPointAct = 3;
export const kActIds = [1, 2, 3, 4, 5] as const;

const noId = (id: string | null | undefined) => !id || id === '0';

/** Every chapter but the sheet chapter (negative order), by order. */
export function mainChaptersOf(chapters: ChapterProps[]): MainChapter[] {
  return chapters
    .filter((c) => c.chapterOrder >= 0)
    .map((c) => ({ chapterId: c.chapterId, title: c.title, chapterOrder: c.chapterOrder }))
    .sort((a, b) => a.chapterOrder - b.chapterOrder);
}

/** The loaded plan with its five acts, whatever the answer left out or repeated. */
export function planFromStory(story: BookStory): StoryPlan {
  const acts = kActIds.map((id): PlanAct => {
    const act: ActProps | undefined = story.acts?.find((a) => a.id === id);
    return {
      id,
      summary: act?.summary ?? '',
      chapters: act?.chapters ?? [],
      incidents: (act?.incidents ?? []).map((i) => ({ ...i, chapters: i.chapters ?? [] })),
      plotPoints: (act?.plotPoints ?? []).map((p) => ({ ...p, chapters: p.chapters ?? [] })),
    };
  });
  return { acts, mainChapters: mainChaptersOf(story.mainChapter ?? []), issues: story.issues ?? [] };
}

/**
 * The acts with `f` applied to every list of links; a list `f` leaves as it is (the same array)
 * keeps its incident, plot point or act as they were, so that they are not drawn again.
 */
function editLinks(acts: PlanAct[], f: (links: ActChapter[]) => ActChapter[]): PlanAct[] {
  const inItems = <T extends { chapters: ActChapter[] }>(items: T[]): T[] => {
    let changed = false;
    const out = items.map((item) => {
      const chapters = f(item.chapters);
      if (chapters === item.chapters) return item;
      changed = true;
      return { ...item, chapters };
    });
    return changed ? out : items;
  };
  return acts.map((act) => {
    const chapters = f(act.chapters);
    const incidents = inItems(act.incidents);
    const plotPoints = inItems(act.plotPoints);
    return chapters === act.chapters && incidents === act.incidents && plotPoints === act.plotPoints ? act : { ...act, chapters, incidents, plotPoints };
  });
}

/** `links` without those `drop` picks, or `links` itself when it picks none. */
function without(links: ActChapter[], drop: (l: ActChapter) => boolean): ActChapter[] {
  return links.some(drop) ? links.filter((l) => !drop(l)) : links;
}

/** The acts without the links to chapters that are no longer main chapters. */
export function dropStaleLinks(acts: PlanAct[], mainChapters: MainChapter[]): PlanAct[] {
  const kept = new Set(mainChapters.map((c) => c.chapterId));
  return editLinks(acts, (links) => without(links, (l) => !kept.has(l.chapterId)));
}

/** The plan with new main chapters; links to chapters that left them go too. */
export function withMainChapters(plan: StoryPlan, mainChapters: MainChapter[]): StoryPlan {
  return { ...plan, mainChapters, acts: dropStaleLinks(plan.acts, mainChapters) };
}

/** The order a new main chapter starts at: the last one's + 1, 0 when there is none. */
export function nextChapterOrder(mainChapters: MainChapter[]): number {
  if (mainChapters.length === 0) return 0;
  return Math.max(...mainChapters.map((c) => c.chapterOrder)) + 1;
}

/** One chapter's order moved by one; never below 0. */
export function shiftChapterOrder(mainChapters: MainChapter[], chapterId: string, delta: -1 | 1): MainChapter[] {
  return mainChapters.map((c) => (c.chapterId === chapterId ? { ...c, chapterOrder: Math.max(0, c.chapterOrder + delta) } : c));
}

/** The add request of a plot point: a plot point without incident carries no incident id. */
export function plotPointRequest(bookId: string, name: string, incidentId: string | null | undefined) {
  return { bookId, name: name.trim(), incidentId: noId(incidentId) ? '' : (incidentId as string) };
}

/** Where a chapter link goes: an act of its own, an incident of act 2 or a plot point of act 3. */
export type LinkTarget = { kind: 'act'; actId: number } | { kind: 'incident'; incidentId: string } | { kind: 'plotPoint'; plotPointId: string };

/** The link request: each of plotId and incidentId only for its own kind, else null. */
export function linkRequest(bookId: string, chapterId: string, target: LinkTarget) {
  return {
    bookId,
    chapterId,
    actId: target.kind === 'act' ? target.actId : target.kind === 'incident' ? kIncidentAct : kPlotPointAct,
    plotId: target.kind === 'plotPoint' ? target.plotPointId : null,
    incidentId: target.kind === 'incident' ? target.incidentId : null,
  };
}

/** The plan with a new link in its place. */
export function addLink(plan: StoryPlan, target: LinkTarget, chapterInfoId: string, chapter: MainChapter): StoryPlan {
  const req = linkRequest('', chapter.chapterId, target);
  const link: ActChapter = {
    chapterInfoId,
    chapterId: chapter.chapterId,
    title: chapter.title,
    chapterOrder: chapter.chapterOrder,
    actId: req.actId,
    incidentId: req.incidentId ?? '0',
    plotPointId: req.plotId ?? '0',
    summary: '',
    goal: '',
  };
  return { ...plan, acts: mapLinks(plan.acts, target, (links) => [...links, link]) };
}

/** The plan without one link, wherever it was. */
export function removeLink(plan: StoryPlan, chapterInfoId: string): StoryPlan {
  return { ...plan, acts: editLinks(plan.acts, (links) => without(links, (l) => l.chapterInfoId === chapterInfoId)) };
}

/** The plan with one link's summary changed. */
export function setLinkSummary(plan: StoryPlan, chapterInfoId: string, summary: string): StoryPlan {
  const edit = (links: ActChapter[]) => (links.some((l) => l.chapterInfoId === chapterInfoId) ? links.map((l) => (l.chapterInfoId === chapterInfoId ? { ...l, summary } : l)) : links);
  return { ...plan, acts: editLinks(plan.acts, edit) };
}

function mapLinks(acts: PlanAct[], target: LinkTarget, f: (links: ActChapter[]) => ActChapter[]): PlanAct[] {
  return acts.map((a) => {
    if (target.kind === 'act') return a.id === target.actId ? { ...a, chapters: f(a.chapters) } : a;
    if (target.kind === 'incident')
      return { ...a, incidents: a.incidents.map((i) => (i.incidentId === target.incidentId ? { ...i, chapters: f(i.chapters) } : i)) };
    return { ...a, plotPoints: a.plotPoints.map((p) => (p.plotPointId === target.plotPointId ? { ...p, chapters: f(p.chapters) } : p)) };
  });
}

/** The chapters a target may still link: main chapters it does not link yet. */
export function linkableChapters(plan: StoryPlan, links: ActChapter[]): MainChapter[] {
  const linked = new Set(links.map((l) => l.chapterId));
  return plan.mainChapters.filter((c) => !linked.has(c.chapterId));
}

/**
 * The first `limit` chapters whose number and title ("12. Title") hold `query` (case and accents
 * aside), and how many more do.
 */
export function matchingChapters(chapters: readonly MainChapter[], query: string, limit: number): { choices: MainChapter[]; more: number } {
  const fold = (text: string) => text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
  const wanted = fold(query.trim());
  const choices: MainChapter[] = [];
  let more = 0;
  for (const c of chapters) {
    if (wanted !== '' && !fold(`${c.chapterOrder}. ${c.title}`).includes(wanted)) continue;
    if (choices.length < limit) choices.push(c);
    else more++;
  }
  return { choices, more };
}

/** The save body: the acts, the main chapters as the back end reads them, and the issues. */
export function savePayload(bookId: string, plan: StoryPlan) {
  const acts = dropStaleLinks(plan.acts, plan.mainChapters);
  return {
    bookId,
    acts: acts.map((a): ActProps => ({ id: a.id, summary: a.summary, chapters: a.chapters, incidents: a.incidents, plotPoints: a.plotPoints })),
    mainChapters: plan.mainChapters.map((c) => ({ chapterId: c.chapterId, title: c.title, chapterOrder: c.chapterOrder })),
    issues: plan.issues,
  };
}

/** The titles of incidents by their ids, read by each plot point for its own incident's. */
export const incidentTitles = (incidents: readonly PlanIncident[]): ReadonlyMap<string, string> => new Map(incidents.map((i) => [i.incidentId, i.title]));

/** The title of the incident a plot point is linked to, when it still exists. */
export function linkedIncidentTitle(titles: ReadonlyMap<string, string>, plotPoint: PlanPlotPoint): string | undefined {
  return noId(plotPoint.linkedIncidentId) ? undefined : titles.get(plotPoint.linkedIncidentId as string);
}

/** Whether some main chapter (of `mainIds`) is not linked by `links` yet. */
export function canLinkMore(links: readonly ActChapter[], mainIds: ReadonlySet<string>): boolean {
  let linked = 0;
  for (const l of links) if (mainIds.has(l.chapterId)) linked++;
  return linked < mainIds.size;
}
