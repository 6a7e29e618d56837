// The pieces of the story plan panel: a list of linked chapters with its link picker, a line to add
// a named element, and the titled box each part sits in.
import { Link2, Plus, Trash2, X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { ActChapter } from '../../api/commands';
import { inputClass, quietButtonClass } from '../../settings/ui';
import type { MainChapter } from './planRules';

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

/** A text field and its add button; the text is handed over trimmed and only when not blank. */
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
}) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2 rounded-xl border border-gray-dark p-3" {...props.attributes}>
      <div className="flex items-center gap-2">
        <input aria-label={props.label} className={`${inputClass} py-1 text-sm font-medium`} value={props.title} onChange={(e) => props.onTitle(e.target.value)} />
        <button type="button" data-action="delete" aria-label={t('actComponent.delete')} className={quietButtonClass} onClick={props.onDelete}>
          <Trash2 size={14} />
        </button>
      </div>
      {props.children}
      <textarea rows={2} className={`${inputClass} py-1.5 text-sm`} value={props.summary} placeholder={t('actComponent.actSummaryPlaceholder')} onChange={(e) => props.onSummary(e.target.value)} />
      {props.links}
    </div>
  );
}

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

/** The chapters linked to one act, incident or plot point, their summaries and the link picker. */
export function LinkedChapters(props: {
  testId: string;
  /** What the chapters are linked to (an act's title, an incident's or a plot point's name). */
  target: string;
  links: ActChapter[];
  linkable: MainChapter[];
  onLink: (chapter: MainChapter) => void;
  onUnlink: (link: ActChapter) => void;
  onSummary: (link: ActChapter, summary: string) => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2" data-testid={props.testId}>
      {props.links.length === 0 ? (
        <p className="text-xs text-text-dimmed">{t('actComponent.noLinkedChapter')}</p>
      ) : (
        props.links.map((link) => (
          <div key={link.chapterInfoId} className="flex flex-col gap-1 rounded-lg bg-secondary p-2" data-link={link.chapterId}>
            <div className="flex items-center justify-between gap-2 text-sm">
              <span className="flex items-center gap-1.5 font-medium">
                <Link2 size={14} className="text-primary" />
                {chapterLabel(link)}
              </span>
              <button type="button" data-action="unlink" aria-label={t('actComponent.remove')} title={t('actComponent.remove')} className={quietButtonClass} onClick={() => props.onUnlink(link)}>
                <X size={14} />
              </button>
            </div>
            <textarea
              rows={2}
              className={`${inputClass} py-1.5 text-sm`}
              value={link.summary}
              placeholder={t('actComponent.chapterSummaryPlaceholder')}
              onChange={(e) => props.onSummary(link, e.target.value)}
            />
          </div>
        ))
      )}
      {props.linkable.length > 0 && (
        <select
          data-action="link"
          aria-label={t('a11y.linkChapterTo', { target: props.target })}
          className={`${inputClass} py-1.5 text-sm`}
          value=""
          onChange={(e) => {
            const chapter = props.linkable.find((c) => c.chapterId === e.target.value);
            if (chapter) props.onLink(chapter);
          }}
        >
          <option value="">{t('actComponent.selectChapterPlaceholder')}</option>
          {props.linkable.map((c) => (
            <option key={c.chapterId} value={c.chapterId}>
              {chapterLabel(c)}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}
