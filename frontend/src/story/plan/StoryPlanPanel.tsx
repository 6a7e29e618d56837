// The story plan of the open book: five acts, the incidents of act 2, the plot points of act 3,
// the chapters linked to each, the main chapters and the open issues. Elements are added and
// removed at once; texts edited in place are kept by the dialog's save button with the whole plan.
// A long book's plan is drawn a part at each frame, so that the window keeps drawing while it opens,
// and a part once drawn is drawn again only when its own data change.
import { Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../../shared/alerts';
import { useCurrentBook } from '../../shared/bookContext';
import type { ActChapter } from '../../api/commands';
import { useChapterData } from '../../data/chapters';
import { isFailure } from '../../data/path';
import { useStoryData } from '../../data/story';
import { useSettingsSave } from '../../settings/settingsFrame';
import { useGrowingCount } from '../../shared/longList';
import { ConfirmDialog, inputClass, quietButtonClass, useFailure, type TextKey } from '../../settings/ui';
import { AddLine, LinkedChapters, PlanBox, PlanItem, planTexts, type LinkOps, type PlanTexts } from './planParts';
import {
  addLink,
  canLinkMore,
  incidentTitles,
  kIncidentAct,
  kPlotPointAct,
  linkableChapters,
  linkedIncidentTitle,
  linkRequest,
  nextChapterOrder,
  planFromStory,
  plotPointRequest,
  removeLink,
  savePayload,
  setLinkSummary,
  shiftChapterOrder,
  withMainChapters,
  type LinkTarget,
  type MainChapter,
  type PlanAct,
  type PlanIncident,
  type PlanPlotPoint,
  type StoryPlan,
} from './planRules';

/** Main chapters, and incidents or plot points, drawn at once, then as many more at each frame. */
const kRowsPerFrame = 30;
const kItemsPerFrame = 4;

// Rows off screen are neither laid out nor painted: a long book's plan holds thousands. They stand
// in a plain block, one under the other, since a flexible box lays out all its rows again at each
// row added.
const kOffscreenRow = '[content-visibility:auto] [contain-intrinsic-size:auto_38px] mt-3 first:mt-0';

/** A main chapter: its number, its title edited in place, its moves and its delete button. */
const MainChapterRow = memo(function MainChapterRow({ chapter: c, edit, onDelete, texts }: { chapter: MainChapter; edit: EditPlan; onDelete: (c: MainChapter) => void; texts: PlanTexts }) {
  return (
    <div className={`flex items-center gap-1 ${kOffscreenRow}`} data-chapter={c.chapterId}>
      <span className="w-6 text-right font-mono text-xs text-text-dimmed">{c.chapterOrder}</span>
      <input
        aria-label={texts.chapterTitle}
        className={`${inputClass} py-1 text-sm`}
        value={c.title}
        placeholder={texts.chapterTitle}
        onChange={(e) => {
          const title = e.target.value;
          edit((p) => ({ ...p, mainChapters: p.mainChapters.map((m) => (m.chapterId === c.chapterId ? { ...m, title } : m)) }));
        }}
      />
      <button type="button" data-action="up" aria-label={texts.moveUp} title={texts.moveUp} className={`${quietButtonClass} plan-icon plan-icon-up`} disabled={c.chapterOrder <= 0} onClick={() => edit((p) => ({ ...p, mainChapters: shiftChapterOrder(p.mainChapters, c.chapterId, -1) }))} />
      <button type="button" data-action="down" aria-label={texts.moveDown} title={texts.moveDown} className={`${quietButtonClass} plan-icon plan-icon-down`} onClick={() => edit((p) => ({ ...p, mainChapters: shiftChapterOrder(p.mainChapters, c.chapterId, 1) }))} />
      <button type="button" data-action="delete" aria-label={texts.deleteChapter} title={texts.deleteChapter} className={`${quietButtonClass} plan-icon plan-icon-trash`} onClick={() => onDelete(c)} />
    </div>
  );
});

type EditPlan = (f: (p: StoryPlan) => StoryPlan) => void;
const kNone: never[] = [];

/** The first `shown` main chapters; a growing count draws only the rows it adds. */
const MainChapterRows = memo(function MainChapterRows(props: { chapters: MainChapter[]; shown: number; edit: EditPlan; onDelete: (c: MainChapter) => void; texts: PlanTexts }) {
  if (props.chapters.length === 0) return null;
  return (
    <div>
      {props.chapters.slice(0, props.shown).map((c) => (
        <MainChapterRow key={c.chapterId} chapter={c} edit={props.edit} onDelete={props.onDelete} texts={props.texts} />
      ))}
    </div>
  );
});

/** What incidents and plot points do, the same object for every one and every drawing. */
interface ItemOps extends LinkOps {
  editIncident(id: string, patch: Partial<PlanIncident>): void;
  removeIncident(id: string): void;
  editPlotPoint(id: string, patch: Partial<PlanPlotPoint>): void;
  removePlotPoint(id: string): void;
}

/** An item's height before it was ever drawn: its fields and one row per linked chapter. */
const itemSizeGuess = (links: number) => ({ containIntrinsicSize: `auto ${190 + 112 * links}px` });

const IncidentItem = memo(function IncidentItem({ incident: inc, mainIds, ops, texts }: { incident: PlanIncident; mainIds: ReadonlySet<string>; ops: ItemOps; texts: PlanTexts }) {
  return (
    <PlanItem
      attributes={{ 'data-incident': inc.incidentId }}
      style={itemSizeGuess(inc.chapters.length)}
      label={texts.incident}
      title={inc.title}
      onTitle={(title) => ops.editIncident(inc.incidentId, { title })}
      onDelete={() => ops.removeIncident(inc.incidentId)}
      summary={inc.summary}
      onSummary={(summary) => ops.editIncident(inc.incidentId, { summary })}
      texts={texts}
      links={<LinkedChapters testId={`links-incident-${inc.incidentId}`} target={inc.title} linkTarget={{ kind: 'incident', incidentId: inc.incidentId }} links={inc.chapters} canLink={canLinkMore(inc.chapters, mainIds)} ops={ops} texts={texts} />}
    />
  );
});

const PlotPointItem = memo(function PlotPointItem(props: { plotPoint: PlanPlotPoint; incidentTitle: string | undefined; mainIds: ReadonlySet<string>; ops: ItemOps; texts: PlanTexts }) {
  const { plotPoint: pp, ops, texts } = props;
  return (
    <PlanItem
      attributes={{ 'data-plot-point': pp.plotPointId }}
      style={itemSizeGuess(pp.chapters.length)}
      label={texts.plotPoint}
      title={pp.title}
      onTitle={(title) => ops.editPlotPoint(pp.plotPointId, { title })}
      onDelete={() => ops.removePlotPoint(pp.plotPointId)}
      summary={pp.summary}
      onSummary={(summary) => ops.editPlotPoint(pp.plotPointId, { summary })}
      texts={texts}
      links={<LinkedChapters testId={`links-plot-${pp.plotPointId}`} target={pp.title} linkTarget={{ kind: 'plotPoint', plotPointId: pp.plotPointId }} links={pp.chapters} canLink={canLinkMore(pp.chapters, props.mainIds)} ops={ops} texts={texts} />}
    >
      {props.incidentTitle !== undefined && (
        <p className="text-xs text-text-secondary" data-testid="plot-point-incident">
          {texts.linkedTo}: <span className="font-medium text-primary">{props.incidentTitle}</span>
        </p>
      )}
    </PlanItem>
  );
});

const IncidentItems = memo(function IncidentItems(props: { incidents: PlanIncident[]; shown: number; mainIds: ReadonlySet<string>; ops: ItemOps; texts: PlanTexts }) {
  return props.incidents.slice(0, props.shown).map((inc) => <IncidentItem key={inc.incidentId} incident={inc} mainIds={props.mainIds} ops={props.ops} texts={props.texts} />);
});

const PlotPointItems = memo(function PlotPointItems(props: { plotPoints: PlanPlotPoint[]; incidentTitles: ReadonlyMap<string, string>; shown: number; mainIds: ReadonlySet<string>; ops: ItemOps; texts: PlanTexts }) {
  return props.plotPoints
    .slice(0, props.shown)
    .map((pp) => <PlotPointItem key={pp.plotPointId} plotPoint={pp} incidentTitle={linkedIncidentTitle(props.incidentTitles, pp)} mainIds={props.mainIds} ops={props.ops} texts={props.texts} />);
});

/** The same set while the main chapters are the same ones (a title typed leaves it as it is). */
function useSameIds(chapters: MainChapter[] | undefined): ReadonlySet<string> {
  const kept = useRef<ReadonlySet<string>>(new Set());
  const ids = chapters ?? [];
  if (ids.length !== kept.current.size || ids.some((c) => !kept.current.has(c.chapterId))) kept.current = new Set(ids.map((c) => c.chapterId));
  return kept.current;
}

export function StoryPlanPanel() {
  const { book } = useCurrentBook();
  return book ? <StoryPlan bookId={book.bookId} /> : null;
}

function StoryPlan({ bookId }: { bookId: string }) {
  const { t } = useTranslation();
  const { showError, showSuccess } = useAlerts();
  const fail = useFailure();
  const story = useStoryData();
  const chapters = useChapterData();
  const [plan, setPlan] = useState<StoryPlan | null>(null);
  const [deleting, setDeleting] = useState<MainChapter | null>(null);
  const [plotIncident, setPlotIncident] = useState('');
  const texts = useMemo(() => planTexts(t), [t]);
  const mainIds = useSameIds(plan?.mainChapters);
  const shown = useMemo(() => (plan ? [...plan.mainChapters].sort((a, b) => a.chapterOrder - b.chapterOrder) : []), [plan?.mainChapters]);
  const rowsShown = useGrowingCount(shown.length, kRowsPerFrame);
  const edit = useCallback((f: (p: StoryPlan) => StoryPlan) => setPlan((p) => (p ? f(p) : p)), []);
  // Incidents, plot points and lists of links call the latest handlers through one object that
  // never changes, so that a part is drawn again only when its own data change.
  const latestOps = useRef<ItemOps | null>(null);
  const ops = useMemo<ItemOps>(
    () => ({
      linkable: (links) => latestOps.current!.linkable(links),
      link: (target, chapter) => latestOps.current!.link(target, chapter),
      unlink: (l) => latestOps.current!.unlink(l),
      summary: (l, summary) => latestOps.current!.summary(l, summary),
      editIncident: (id, patch) => latestOps.current!.editIncident(id, patch),
      removeIncident: (id) => latestOps.current!.removeIncident(id),
      editPlotPoint: (id, patch) => latestOps.current!.editPlotPoint(id, patch),
      removePlotPoint: (id) => latestOps.current!.removePlotPoint(id),
    }),
    [],
  );
  const incidents = plan?.acts.find((a) => a.id === kIncidentAct)!.incidents ?? kNone;
  const plotPoints = plan?.acts.find((a) => a.id === kPlotPointAct)!.plotPoints ?? kNone;
  const titles = useMemo(() => incidentTitles(incidents), [incidents]);
  const itemCount = Math.max(incidents.length, plotPoints.length);
  const itemsShown = useGrowingCount(itemCount, kItemsPerFrame);

  useEffect(() => {
    let live = true;
    story
      .getStory(bookId)
      .then((answer) => {
        if (!live) return;
        if (!answer) showError(t('story.errorFetch'));
        else setPlan(planFromStory(answer));
      })
      .catch((e) => live && fail(e, 'story.errorUnknownFetch'));
    return () => {
      live = false;
    };
  }, [bookId]);

  useSettingsSave(async () => {
    if (!plan) return;
    try {
      if (isFailure(await story.saveStory(savePayload(bookId, plan)))) showError(t('story.errorSave'));
      else showSuccess(t('story.successSave'));
    } catch (e) {
      fail(e, 'story.errorUnknownSave');
    }
  });

  /** Runs one element operation; a false answer shows `falseKey`, an error its text or `unknownKey`. */
  const attempt = async <T,>(op: () => Promise<T>, falseKey: TextKey, unknownKey: TextKey): Promise<T | null> => {
    try {
      const answer = await op();
      if (isFailure(answer)) {
        showError(t(falseKey));
        return null;
      }
      return answer;
    } catch (e) {
      fail(e, unknownKey);
      return null;
    }
  };

  if (!plan) return <div className="p-6" data-testid="story-plan" data-loaded="false" />;
  const editAct = (id: number, f: (a: PlanAct) => PlanAct) => edit((p) => ({ ...p, acts: p.acts.map((a) => (a.id === id ? f(a) : a)) }));
  const editIncident = (id: string, patch: Partial<PlanIncident>) =>
    editAct(kIncidentAct, (a) => ({ ...a, incidents: a.incidents.map((i) => (i.incidentId === id ? { ...i, ...patch } : i)) }));
  const editPlotPoint = (id: string, patch: Partial<PlanPlotPoint>) =>
    editAct(kPlotPointAct, (a) => ({ ...a, plotPoints: a.plotPoints.map((p) => (p.plotPointId === id ? { ...p, ...patch } : p)) }));

  const link = async (target: LinkTarget, chapter: MainChapter) => {
    const id = await attempt(() => story.addChapterLink(linkRequest(bookId, chapter.chapterId, target)), 'actComponent.errorLinkChapter', 'actComponent.errorUnknownLinkChapter');
    if (id) edit((p) => addLink(p, target, id, chapter));
  };
  const unlink = async (l: ActChapter) => {
    const done = await attempt(() => story.removeChapterLink(l.chapterInfoId, bookId), 'actComponent.errorUnlinkChapter', 'actComponent.errorUnknownUnlinkChapter');
    if (done) edit((p) => removeLink(p, l.chapterInfoId));
  };
  const addIncident = async (name: string) => {
    const id = await attempt(() => story.addIncident(bookId, name), 'actComponent.errorAddIncident', 'actComponent.errorUnknownAddIncident');
    if (!id) return false;
    editAct(kIncidentAct, (a) => ({ ...a, incidents: [...a.incidents, { incidentId: id, title: name, summary: '', chapters: [] }] }));
  };
  const removeIncident = async (incidentId: string) => {
    const done = await attempt(() => story.removeIncident(bookId, incidentId), 'actComponent.errorDeleteIncident', 'actComponent.errorUnknownDeleteIncident');
    if (done) editAct(kIncidentAct, (a) => ({ ...a, incidents: a.incidents.filter((i) => i.incidentId !== incidentId) }));
  };
  const addPlotPoint = async (name: string) => {
    const req = plotPointRequest(bookId, name, plotIncident);
    const id = await attempt(() => story.addPlotPoint(req), 'actComponent.errorAddPlotPoint', 'actComponent.errorUnknownAddPlotPoint');
    if (!id) return false;
    setPlotIncident('');
    editAct(kPlotPointAct, (a) => ({ ...a, plotPoints: [...a.plotPoints, { plotPointId: id, title: req.name, summary: '', linkedIncidentId: req.incidentId, chapters: [] }] }));
  };
  const removePlotPoint = async (plotId: string) => {
    const done = await attempt(() => story.removePlotPoint(plotId, bookId), 'actComponent.errorDeletePlotPoint', 'actComponent.errorUnknownDeletePlotPoint');
    if (done) editAct(kPlotPointAct, (a) => ({ ...a, plotPoints: a.plotPoints.filter((p) => p.plotPointId !== plotId) }));
  };

  const addChapter = async (title: string) => {
    const chapterOrder = nextChapterOrder(plan.mainChapters);
    const id = await attempt(() => chapters.addChapter({ bookId, title, chapterOrder }), 'mainChapter.errorAdd', 'mainChapter.errorUnknownAdd');
    if (!id) return false;
    edit((p) => withMainChapters(p, [...p.mainChapters, { chapterId: id, title, chapterOrder }]));
  };
  const removeChapter = async (chapter: MainChapter) => {
    const done = await attempt(() => chapters.removeChapter(chapter.chapterId, bookId), 'mainChapter.errorDelete', 'mainChapter.errorUnknownDelete');
    setDeleting(null);
    if (done) edit((p) => withMainChapters(p, p.mainChapters.filter((c) => c.chapterId !== chapter.chapterId)));
  };

  const addIssue = async (name: string) => {
    if (name === '') {
      showError(t('issues.errorEmptyName'));
      return false;
    }
    const id = await attempt(() => story.addIssue(bookId, name), 'issues.errorAdd', 'issues.errorUnknownAdd');
    if (!id) return false;
    edit((p) => ({ ...p, issues: [...p.issues, { id, name }] }));
  };
  const removeIssue = async (issueId: string) => {
    const done = await attempt(() => story.removeIssue(bookId, issueId), 'issues.errorDelete', 'issues.errorUnknownDelete');
    if (done) edit((p) => ({ ...p, issues: p.issues.filter((i) => i.id !== issueId) }));
  };

  latestOps.current = {
    linkable: (links) => linkableChapters(plan, links),
    link: (target, c) => void link(target, c),
    unlink: (l) => void unlink(l),
    summary: (l, summary) => edit((p) => setLinkSummary(p, l.chapterInfoId, summary)),
    editIncident,
    removeIncident: (id) => void removeIncident(id),
    editPlotPoint,
    removePlotPoint: (id) => void removePlotPoint(id),
  };

  return (
    // Two columns where the dialog is wide enough, else one: nothing scrolls sideways.
    <div className="@container">
      <div className="grid grid-cols-1 gap-5 p-6 @min-[860px]:grid-cols-[minmax(320px,2fr)_3fr]" data-testid="story-plan" data-loaded="true" data-drawn={rowsShown === shown.length && itemsShown === itemCount}>
        <div className="flex min-w-0 flex-col gap-5">
          <PlanBox title={t('mainChapter.chapters')} testId="main-chapters">
            {shown.length === 0 && <p className="text-xs text-text-dimmed">{t('mainChapter.noChapter')}</p>}
            <MainChapterRows chapters={shown} shown={rowsShown} edit={edit} onDelete={setDeleting} texts={texts} />
            <AddLine id="plan-new-chapter" placeholder={t('mainChapter.newChapterPlaceholder')} onAdd={addChapter} />
          </PlanBox>
          <PlanBox title={t('issues.title')} testId="issues">
            {plan.issues.length === 0 && <p className="text-xs text-text-dimmed">{t('issues.noIssue')}</p>}
            {plan.issues.map((issue) => (
              <div key={issue.id} className="flex items-center gap-1" data-issue={issue.id}>
                <input
                  aria-label={t('issues.issueNamePlaceholder')}
                  className={`${inputClass} py-1 text-sm`}
                  value={issue.name}
                  placeholder={t('issues.issueNamePlaceholder')}
                  onChange={(e) => edit((p) => ({ ...p, issues: p.issues.map((i) => (i.id === issue.id ? { ...i, name: e.target.value } : i)) }))}
                />
                <button type="button" data-action="delete" aria-label={t('actComponent.delete')} className={quietButtonClass} onClick={() => void removeIssue(issue.id)}>
                  <Trash2 size={14} />
                </button>
              </div>
            ))}
            <AddLine id="plan-new-issue" placeholder={t('issues.newIssuePlaceholder')} onAdd={addIssue} allowBlank />
          </PlanBox>
        </div>

        <div className="flex min-w-0 flex-col gap-5">
          {plan.acts.map((act) => (
            <PlanBox key={act.id} title={t(`actComponent.act${act.id}Title` as TextKey)} testId={`act-${act.id}`}>
              {act.id === kIncidentAct ? (
                <>
                  <h5 className="text-sm font-medium text-text-secondary">{t('actComponent.incidentsTitle')}</h5>
                  {act.incidents.length === 0 && <p className="text-xs text-text-dimmed">{t('actComponent.noIncidentAdded')}</p>}
                  <IncidentItems incidents={act.incidents} shown={itemsShown} mainIds={mainIds} ops={ops} texts={texts} />
                  <AddLine id="plan-new-incident" placeholder={t('actComponent.newIncidentPlaceholder')} onAdd={addIncident} />
                </>
              ) : act.id === kPlotPointAct ? (
                <>
                  <h5 className="text-sm font-medium text-text-secondary">{t('actComponent.plotPointsTitle')}</h5>
                  {act.plotPoints.length === 0 && <p className="text-xs text-text-dimmed">{t('actComponent.noPlotPointAdded')}</p>}
                  <PlotPointItems plotPoints={act.plotPoints} incidentTitles={titles} shown={itemsShown} mainIds={mainIds} ops={ops} texts={texts} />
                  <AddLine
                    id="plan-new-plot-point"
                    placeholder={t('actComponent.newPlotPointPlaceholder')}
                    onAdd={addPlotPoint}
                    extra={
                      incidents.length > 0 && (
                        <select id="plan-plot-incident" aria-label={t('actComponent.linkedTo')} className={`${inputClass} w-44 shrink-0 py-1.5 text-sm`} value={plotIncident} onChange={(e) => setPlotIncident(e.target.value)}>
                          <option value="">{t('actComponent.linkedTo')} —</option>
                          {incidents.map((i) => (
                            <option key={i.incidentId} value={i.incidentId}>
                              {i.title}
                            </option>
                          ))}
                        </select>
                      )
                    }
                  />
                </>
              ) : (
                <>
                  <label className="text-sm font-medium text-text-secondary" htmlFor={`act-${act.id}-summary`}>
                    {t(`actComponent.act${act.id}Summary` as TextKey)}
                  </label>
                  <textarea
                    id={`act-${act.id}-summary`}
                    rows={3}
                    className={`${inputClass} text-sm`}
                    value={act.summary}
                    placeholder={t(`actComponent.act${act.id}SummaryPlaceholder` as TextKey)}
                    onChange={(e) => editAct(act.id, (a) => ({ ...a, summary: e.target.value }))}
                  />
                  <h5 className="text-sm font-medium text-text-secondary">{t('actComponent.chapters')}</h5>
                  <LinkedChapters
                    testId={`links-act-${act.id}`}
                    target={t(`actComponent.act${act.id}Title` as TextKey)}
                    linkTarget={{ kind: 'act', actId: act.id }}
                    links={act.chapters}
                    canLink={canLinkMore(act.chapters, mainIds)}
                    ops={ops}
                    texts={texts}
                  />
                </>
              )}
            </PlanBox>
          ))}
        </div>
        {deleting && (
          <ConfirmDialog
            title={t('mainChapter.deleteTitle')}
            message={t('mainChapter.deleteMessage')}
            confirmLabel={t('common.delete')}
            onConfirm={() => void removeChapter(deleting)}
            onCancel={() => setDeleting(null)}
          />
        )}
      </div>
    </div>
  );
}
