// The pieces of the story plan panel: a list of linked chapters with its link picker, a line to add
// a named element, and the titled box each part sits in. The picker's choices are built only while
// it is open: a plan draws one picker per act, incident and plot point, each over the whole book.
import { Plus, Search, X } from 'lucide-react';
import { memo, useState, type CSSProperties, type ReactNode } from 'react';
import { useGrowingCount } from '../../shared/longList';
import type { TFunction } from 'i18next';
import type { ActChapter } from '../../api/commands';
import { inputClass, quietButtonClass } from '../../settings/ui';
import { matchingChapters, type LinkTarget, type MainChapter } from './planRules';
import './planIcons.css';

/**
 * The texts of the plan's parts, read once for all of them (a long book's plan holds thousands of
 * rows, each of which would read them again); a new language gives new texts, which draw them again.
 */
export function planTexts(t: TFunction) {
  return {
    t,
    chapterTitle: t('mainChapter.chapterTitlePlaceholder'),
    moveUp: t('common.moveUp'),
    moveDown: t('common.moveDown'),
    deleteChapter: t('mainChapter.deleteTitle'),
    delete: t('actComponent.delete'),
    itemSummary: t('actComponent.actSummaryPlaceholder'),
    incident: t('actComponent.incidentsTitle'),
    plotPoint: t('actComponent.plotPointsTitle'),
    linkedTo: t('actComponent.linkedTo'),
    noLink: t('actComponent.noLinkedChapter'),
    unlink: t('actComponent.remove'),
    linkSummary: t('actComponent.chapterSummaryPlaceholder'),
    pickChapter: t('actComponent.selectChapterPlaceholder'),
  };
}
export type PlanTexts = ReturnType<typeof planTexts>;

export const chapterLabel = (c: { chapterOrder: number; title: string }) => `${c.chapterOrder}. ${c.title}`;

export function PlanBox(props: { title: string; testId?: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <section className="flex min-w-0 flex-col gap-3 rounded-2xl border border-gray-dark bg-dark-background p-4" data-testid={props.testId}>
      <div className="flex items-center justify-between gap-2">
        <h4 className="font-display text-lg">{props.title}</h4>
        {props.aside}
      </div>
      {props.children}
    </section>
  );
}

/** An incident or a plot point: its title with the delete button, what stands under the title, its summary and its chapters. */
export function PlanItem(props: {
  attributes: Record<`data-${string}`, string>;
  label: string;
  title: string;
  onTitle: (title: string) => void;
  onDelete: () => void;
  summary: string;
  onSummary: (summary: string) => void;
  children?: ReactNode;
  links: ReactNode;
  /** Its height before it was first drawn (it is laid out only when in sight). */
  style: CSSProperties;
  texts: PlanTexts;
}) {
  const { texts } = props;
  return (
    <div className="flex flex-col gap-2 rounded-xl border border-gray-dark p-3 [content-visibility:auto]" style={props.style} {...props.attributes}>
      <div className="flex items-center gap-2">
        <input aria-label={props.label} className={`${inputClass} py-1 text-sm font-medium`} value={props.title} onChange={(e) => props.onTitle(e.target.value)} />
        <button type="button" data-action="delete" aria-label={texts.delete} className={`${quietButtonClass} plan-icon plan-icon-trash`} onClick={props.onDelete} />
      </div>
      {props.children}
      <textarea rows={2} className={`${inputClass} py-1.5 text-sm`} value={props.summary} placeholder={texts.itemSummary} onChange={(e) => props.onSummary(e.target.value)} />
      {props.links}
    </div>
  );
}

/** A text field and its add button; the text is handed over trimmed and only when not blank. */
export function AddLine(props: { id: string; placeholder: string; onAdd: (name: string) => Promise<boolean | void>; extra?: ReactNode; allowBlank?: boolean }) {
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (busy || (!props.allowBlank && name.trim() === '')) return;
    setBusy(true);
    try {
      if ((await props.onAdd(name.trim())) !== false) setName('');
    } finally {
      setBusy(false);
    }
  };
  return (
    // The line wraps in a narrow card: the field keeps a usable width, the choice goes below it.
    <div className="flex min-w-0 flex-wrap gap-2">
      <input
        id={props.id}
        className={`${inputClass} min-w-40 flex-1 basis-40 py-1.5 text-sm`}
        value={name}
        placeholder={props.placeholder}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && void submit()}
      />
      {props.extra}
      <button type="button" id={`${props.id}-add`} aria-label={props.placeholder} className={`${quietButtonClass} shrink-0`} disabled={busy || (!props.allowBlank && name.trim() === '')} onClick={() => void submit()}>
        <Plus size={16} />
      </button>
    </div>
  );
}

/** Links drawn at once in one list, then as many more at each frame. */
const kLinksPerFrame = 60;

/** What a list of linked chapters does, the same object for every list and every drawing. */
export interface LinkOps {
  /** The chapters left to link beside `links` (read when a chooser opens). */
  linkable(links: ActChapter[]): MainChapter[];
  link(target: LinkTarget, chapter: MainChapter): void;
  unlink(link: ActChapter): void;
  summary(link: ActChapter, summary: string): void;
}

interface LinkedChaptersProps {
  testId: string;
  /** What the chapters are linked to (an act's title, an incident's or a plot point's name). */
  target: string;
  linkTarget: LinkTarget;
  links: ActChapter[];
  /** Whether a chapter is left to link. */
  canLink: boolean;
  ops: LinkOps;
  texts: PlanTexts;
}

const sameTarget = (a: LinkTarget, b: LinkTarget) => JSON.stringify(a) === JSON.stringify(b);

/** A linked chapter: its title, its unlink button and its summary; drawn again only when it changes. */
const LinkRow = memo(function LinkRow({ link, ops, texts }: { link: ActChapter; ops: LinkOps; texts: PlanTexts }) {
  return (
    // The chapter and its unlink button on a first line, the summary across the second.
    <div className="grid grid-cols-[minmax(0,1fr)_auto] items-center gap-x-2 gap-y-1 rounded-lg bg-secondary p-2 [content-visibility:auto] [contain-intrinsic-size:auto_104px]" data-link={link.chapterId}>
      <span className="plan-icon plan-icon-link plan-icon-primary flex items-center gap-1.5 text-sm font-medium">{chapterLabel(link)}</span>
      <button type="button" data-action="unlink" aria-label={texts.unlink} title={texts.unlink} className={`${quietButtonClass} plan-icon plan-icon-x`} onClick={() => ops.unlink(link)} />
      <textarea rows={2} className={`${inputClass} col-span-2 py-1.5 text-sm`} value={link.summary} placeholder={texts.linkSummary} onChange={(e) => ops.summary(link, e.target.value)} />
    </div>
  );
});

/**
 * The chapters linked to one act, incident or plot point, their summaries and the link picker;
 * drawn again only when its own links or names change (a plan holds hundreds of such lists).
 */
export const LinkedChapters = memo(function LinkedChapters(props: LinkedChaptersProps) {
  const { texts } = props;
  const shown = useGrowingCount(props.links.length, kLinksPerFrame);
  return (
    <div className="flex flex-col gap-2" data-testid={props.testId}>
      {props.links.length === 0 ? (
        <p className="text-xs text-text-dimmed">{texts.noLink}</p>
      ) : (
        props.links.slice(0, shown).map((link) => <LinkRow key={link.chapterInfoId} link={link} ops={props.ops} texts={texts} />)
      )}
      {props.canLink && <ChapterPicker target={props.target} linkable={() => props.ops.linkable(props.links)} onLink={(c) => props.ops.link(props.linkTarget, c)} texts={texts} />}
    </div>
  );
},
(a, b) => a.testId === b.testId && a.target === b.target && a.links === b.links && a.canLink === b.canLink && a.ops === b.ops && a.texts === b.texts && sameTarget(a.linkTarget, b.linkTarget));

/** Chapters offered at once in an open picker; typing narrows them. */
const kPickerChoices = 40;

/** A button that opens a search over the chapters left to link; a choice links it and closes. */
function ChapterPicker(props: { target: string; linkable: () => MainChapter[]; onLink: (chapter: MainChapter) => void; texts: PlanTexts }) {
  const { t } = props.texts;
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const label = t('a11y.linkChapterTo', { target: props.target });
  const close = () => {
    setOpen(false);
    setQuery('');
  };
  if (!open) {
    return (
      <button type="button" data-action="link" aria-label={label} aria-expanded="false" className={`${inputClass} plan-icon plan-icon-link plan-icon-primary flex items-center gap-2 py-1.5 text-left text-sm text-text-secondary`} onClick={() => setOpen(true)}>
        {props.texts.pickChapter}
      </button>
    );
  }
  const { choices, more } = matchingChapters(props.linkable(), query, kPickerChoices);
  const pick = (chapter: MainChapter) => {
    close();
    props.onLink(chapter);
  };
  return (
    <div className="flex flex-col gap-1 rounded-lg border border-gray-dark p-2" data-testid="chapter-picker">
      <div className="flex items-center gap-1">
        <Search size={14} className="shrink-0 text-text-dimmed" />
        <input
          type="search"
          data-action="link-search"
          aria-label={label}
          autoFocus
          className={`${inputClass} py-1 text-sm`}
          placeholder={t('actComponent.searchChapterPlaceholder')}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.stopPropagation();
              close();
            } else if (e.key === 'Enter' && choices.length > 0) pick(choices[0]);
          }}
        />
        <button type="button" data-action="link-close" aria-label={t('common.close')} title={t('common.close')} className={quietButtonClass} onClick={close}>
          <X size={14} />
        </button>
      </div>
      <ul role="listbox" aria-label={label} className="flex max-h-60 flex-col overflow-y-auto">
        {choices.map((c) => (
          <li key={c.chapterId} role="option" aria-selected="false">
            <button type="button" data-pick={c.chapterId} className="w-full rounded-md px-2 py-1 text-left text-sm hover:bg-secondary" onClick={() => pick(c)}>
              {chapterLabel(c)}
            </button>
          </li>
        ))}
      </ul>
      {choices.length === 0 && <p className="text-xs text-text-dimmed">{t('actComponent.noChapterFound')}</p>}
      {more > 0 && <p className="text-xs text-text-dimmed">{t('actComponent.moreChaptersFound', { count: more })}</p>}
    </div>
  );
}
