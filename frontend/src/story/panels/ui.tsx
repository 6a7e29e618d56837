// The small pieces every panel is built of: the frame with its search and "new" button, fields,
// the delete confirmation, tag chips, the tag picker, the linked-field buttons and the import
// selector of series elements.
import { ArrowDownToLine, ArrowLeft, ArrowUpFromLine, Plus, Search, Trash2, X } from 'lucide-react';
import { useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../../shared/modal';
import { canCreateTag, fieldDiffers, kDefaultTagColor, kTagColors, tagSuggestions, tagTextTone, visibleTags } from './rules';

export const inputClass =
  'w-full rounded-lg border border-secondary bg-dark-background px-3 py-2 text-sm text-text-primary placeholder:text-text-dimmed focus:border-primary focus:outline-none';
export const buttonClass = 'rounded-lg bg-primary px-3 py-1.5 text-sm font-medium text-white hover:bg-primary-dark disabled:opacity-40';
export const quietButtonClass = 'rounded-lg px-3 py-1.5 text-sm text-text-secondary hover:bg-secondary hover:text-text-primary disabled:opacity-40';

/** The panel's frame: title, then either its content or, with the tool off, nothing but a note. */
export function PanelFrame(props: { id: string; title: string; compact?: boolean; children: ReactNode }) {
  return (
    <section id={props.id} data-testid={props.id} className={`flex h-full min-h-0 flex-col gap-3 text-text-primary ${props.compact ? 'p-2' : 'p-4'}`}>
      <h2 className={props.compact ? 'text-base font-semibold' : 'font-display text-xl'}>{props.title}</h2>
      {props.children}
    </section>
  );
}

export function ToolOff({ title, description }: { title: string; description: string }) {
  return (
    <div className="rounded-xl border border-dashed border-secondary p-4 text-sm text-text-secondary" data-testid="tool-off">
      <p className="font-medium text-text-primary">{title}</p>
      <p>{description}</p>
    </div>
  );
}

export function ListHeader(props: {
  query: string;
  onQuery: (q: string) => void;
  placeholder: string;
  onNew?: () => void;
  newLabel: string;
  testid: string;
  children?: ReactNode;
}) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <label className="relative min-w-32 flex-1">
        <Search size={14} className="absolute left-2.5 top-2.5 text-text-dimmed" />
        <input
          data-testid={`${props.testid}-search`}
          className={`${inputClass} pl-8`}
          value={props.query}
          placeholder={props.placeholder}
          onChange={(e) => props.onQuery(e.target.value)}
        />
      </label>
      {props.children}
      {props.onNew && (
        <button type="button" data-testid={`${props.testid}-new`} className={`${buttonClass} flex items-center gap-1`} onClick={props.onNew}>
          <Plus size={14} /> {props.newLabel}
        </button>
      )}
    </div>
  );
}

export function Empty({ title, description }: { title: string; description?: string }) {
  return (
    <div className="py-6 text-center text-sm text-text-secondary">
      <p className="font-medium text-text-primary">{title}</p>
      {description && <p>{description}</p>}
    </div>
  );
}

/** A list row: title, subtitle and tags. */
export function Row(props: { testid: string; rowKey?: string; title: string; subtitle?: string; onClick: () => void; children?: ReactNode }) {
  return (
    <li>
      <button
        type="button"
        data-testid={props.testid}
        data-row-key={props.rowKey}
        onClick={props.onClick}
        className="flex w-full min-w-0 flex-col items-start gap-1 rounded-lg bg-secondary/40 px-3 py-2 text-left hover:bg-secondary"
      >
        {/* A long word (a pasted address, a run of letters) wraps instead of widening the list. */}
        <span className="max-w-full font-medium [overflow-wrap:anywhere]">{props.title}</span>
        {props.subtitle ? <span className="max-w-full text-xs text-text-secondary [overflow-wrap:anywhere]">{props.subtitle}</span> : null}
        {props.children}
      </button>
    </li>
  );
}

export function Field(props: { label: string; children: ReactNode; extra?: ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-sm">
      <span className="flex items-center justify-between text-text-secondary">
        {props.label}
        {props.extra}
      </span>
      {props.children}
    </label>
  );
}

export function TextInput(props: { testid: string; value: string; onChange: (v: string) => void; placeholder?: string; multiline?: boolean }) {
  if (props.multiline)
    return (
      <textarea
        data-testid={props.testid}
        className={`${inputClass} min-h-20`}
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
      />
    );
  return (
    <input data-testid={props.testid} className={inputClass} value={props.value} placeholder={props.placeholder} onChange={(e) => props.onChange(e.target.value)} />
  );
}

/** Read-only text of the detail view. */
export function Shown({ label, value }: { label: string; value: string | null | undefined }) {
  if (!value) return null;
  return (
    <div className="text-sm">
      <div className="text-text-secondary">{label}</div>
      <div className="whitespace-pre-wrap">{value}</div>
    </div>
  );
}

/** A section's heading on a page that shows a record; an empty section says so rather than stand bare. */
export function ShownHeading({ title, empty }: { title: string; empty: boolean }) {
  const { t } = useTranslation();
  return (
    <>
      <h4 className="font-semibold">{title}</h4>
      {empty && (
        <p data-testid="section-empty" className="text-sm italic text-text-dimmed">
          {t('characterDetail.emptySection')}
        </p>
      )}
    </>
  );
}

export function ViewBar(props: { onBack: () => void; children?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap items-center gap-2">
      <button type="button" data-testid="panel-back" className={`${quietButtonClass} flex items-center gap-1`} onClick={props.onBack}>
        <ArrowLeft size={14} /> {t('common.back')}
      </button>
      <div className="flex-1" />
      {props.children}
    </div>
  );
}

/** Asks before a deletion, naming the element. */
export function ConfirmDelete(props: { title: string; name: string; message: string; onConfirm: () => void; onCancel: () => void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, props.onCancel);
  return (
    <div ref={box} className="fixed inset-0 z-50 flex items-center justify-center bg-darkest-background/80" role="dialog" aria-modal="true" aria-label={props.title}>
      <div className="flex w-96 flex-col gap-3 rounded-2xl bg-tertiary p-5 text-text-primary shadow-xl" data-testid="confirm-delete">
        <h3 className="font-display text-lg">{props.title}</h3>
        <p className="font-medium">{props.name}</p>
        <p className="text-sm text-text-secondary">{props.message}</p>
        <div className="flex justify-end gap-2">
          <button type="button" className={quietButtonClass} onClick={props.onCancel}>
            {t('common.cancel')}
          </button>
          <button type="button" data-testid="confirm-delete-yes" className="rounded-lg bg-error px-3 py-1.5 text-sm text-white" onClick={props.onConfirm}>
            {t('common.delete')}
          </button>
        </div>
      </div>
    </div>
  );
}

export function DeleteButton({ onClick, testid, label }: { onClick: () => void; testid: string; label?: string }) {
  const { t } = useTranslation();
  return (
    <button type="button" data-testid={testid} aria-label={label ?? t('common.delete')} title={label ?? t('common.delete')} className="rounded p-1 text-text-dimmed hover:text-error" onClick={onClick}>
      <Trash2 size={14} />
    </button>
  );
}

export interface Tag {
  id: string;
  name: string;
  color?: string | null;
}

export function TagChip({ tag, onRemove }: { tag: Tag; onRemove?: () => void }) {
  const { t } = useTranslation();
  const color = tag.color || kDefaultTagColor;
  const tone = tagTextTone(color);
  return (
    <span
      data-testid="tag-chip"
      data-tone={tone}
      className="inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-medium"
      style={{ backgroundColor: color, color: tone === 'dark' ? '#1b1c1f' : '#ffffff' }}
    >
      {tag.name}
      {onRemove && (
        <button type="button" aria-label={t('common.removeNamed', { name: tag.name })} title={t('common.removeNamed', { name: tag.name })} onClick={onRemove}>
          <X size={12} />
        </button>
      )}
    </span>
  );
}

/** At most three tags and "+n". */
export function TagLine({ ids, tags }: { ids: readonly string[]; tags: readonly Tag[] }) {
  const known = ids.map((id) => tags.find((t) => t.id === id)).filter((t): t is Tag => !!t);
  const { shown, more } = visibleTags(known);
  if (known.length === 0) return null;
  return (
    <span className="flex flex-wrap gap-1">
      {shown.map((t) => (
        <TagChip key={t.id} tag={t} />
      ))}
      {more > 0 && <span className="text-xs text-text-secondary">+{more}</span>}
    </span>
  );
}

// The swatches' names, in the order of the colours: each hue, then its darker shade.
const kTagColorNames = ['green', 'darkGreen', 'blue', 'darkBlue', 'orange', 'darkOrange', 'red', 'darkRed', 'purple', 'darkPurple', 'teal', 'darkTeal', 'indigo', 'darkIndigo', 'pink', 'darkPink'] as const;

export function ColorChoice({ value, onChange }: { value: string; onChange: (c: string) => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap gap-1" data-testid="tag-colors" role="group" aria-label={t('a11y.tagColor')}>
      {kTagColors.map((c, i) => (
        <button
          key={c}
          type="button"
          aria-label={t(`a11y.colors.${kTagColorNames[i]}`)}
          title={t(`a11y.colors.${kTagColorNames[i]}`)}
          aria-pressed={value.toUpperCase() === c}
          data-color={c}
          onClick={() => onChange(c)}
          className={`h-6 w-6 rounded-full border-2 ${value.toUpperCase() === c ? 'border-text-primary' : 'border-transparent'}`}
          style={{ backgroundColor: c }}
        />
      ))}
    </div>
  );
}

/**
 * Chooses tags by typing (tags not yet chosen whose name contains the text) or creates one on the
 * spot with a colour when no tag has that name.
 */
export function TagPicker(props: {
  testid: string;
  tags: readonly Tag[];
  chosen: readonly string[];
  onChange: (ids: string[]) => void;
  onCreate: (name: string, color: string) => Promise<Tag | null>;
  /** The create button's text for the name typed. */
  createLabel: (name: string) => string;
  placeholder: string;
  label?: string;
}) {
  const [typed, setTyped] = useState('');
  const [color, setColor] = useState<string>(kDefaultTagColor);
  const field = useRef<HTMLInputElement>(null);
  const suggestions = tagSuggestions(props.tags, props.chosen, typed);
  const creatable = canCreateTag(props.tags, typed);
  // Back in the field once a tag is chosen or made: the button pressed goes with the text typed.
  const add = (id: string) => {
    props.onChange([...props.chosen, id]);
    setTyped('');
    field.current?.focus();
  };
  const create = async () => {
    const tag = await props.onCreate(typed.trim(), color);
    if (tag) add(tag.id);
  };
  return (
    <div className="flex flex-col gap-2" data-testid={props.testid}>
      <div className="flex flex-wrap gap-1">
        {props.chosen.map((id) => {
          const tag = props.tags.find((t) => t.id === id);
          return tag ? <TagChip key={id} tag={tag} onRemove={() => props.onChange(props.chosen.filter((c) => c !== id))} /> : null;
        })}
      </div>
      <input
        ref={field}
        data-testid={`${props.testid}-input`}
        className={inputClass}
        value={typed}
        placeholder={props.placeholder}
        aria-label={props.label ?? props.placeholder}
        onChange={(e) => setTyped(e.target.value)}
        onKeyDown={(e) => {
          // Enter takes the tag of that name, or makes it; the mouse's way is many stops away.
          if (e.key !== 'Enter' || !typed.trim()) return;
          e.preventDefault();
          if (creatable) void create();
          else if (suggestions.length > 0) add((suggestions.find((s) => s.name.trim().toLocaleLowerCase() === typed.trim().toLocaleLowerCase()) ?? suggestions[0]).id);
        }}
      />
      {suggestions.length > 0 && (
        <ul className="flex flex-wrap gap-1">
          {suggestions.map((t) => (
            <li key={t.id}>
              <button type="button" onClick={() => add(t.id)}>
                <TagChip tag={t} />
              </button>
            </li>
          ))}
        </ul>
      )}
      {creatable && (
        <div className="flex flex-col gap-2 rounded-lg bg-secondary/40 p-2">
          <ColorChoice value={color} onChange={setColor} />
          <button
            type="button"
            data-testid={`${props.testid}-create`}
            // Its own text, not that of the field's label around the whole picker.
            aria-label={props.createLabel(typed.trim())}
            className={`${quietButtonClass} self-start`}
            onClick={() => void create()}
          >
            {props.createLabel(typed.trim())}
          </button>
        </div>
      )}
    </div>
  );
}

/** A linked field's two buttons, active only while the book and series values differ. */
export function LinkedButtons(props: { testid: string; bookValue: string; seriesValue: string | null | undefined; onDownload: () => void; onUpload: () => void }) {
  const { t } = useTranslation();
  const differs = fieldDiffers(props.bookValue, props.seriesValue);
  return (
    <span className="flex gap-1">
      <button
        type="button"
        data-testid={`${props.testid}-download`}
        title={t('syncField.downloadTooltip')}
        aria-label={t('syncField.downloadTooltip')}
        disabled={!differs}
        onClick={props.onDownload}
        className="rounded p-1 text-primary disabled:text-text-dimmed disabled:opacity-40"
      >
        <ArrowDownToLine size={14} />
      </button>
      <button
        type="button"
        data-testid={`${props.testid}-upload`}
        title={t('syncField.uploadTooltip')}
        aria-label={t('syncField.uploadTooltip')}
        disabled={!differs}
        onClick={props.onUpload}
        className="rounded p-1 text-primary disabled:text-text-dimmed disabled:opacity-40"
      >
        <ArrowUpFromLine size={14} />
      </button>
    </span>
  );
}

/** A text of an element linked to the series: with the buttons that take the series' text or push this one. */
export function LinkedTextField(props: {
  testid: string;
  label: string;
  value: string;
  placeholder?: string;
  multiline?: boolean;
  onChange: (v: string) => void;
  linked: { value: string | null | undefined; onPush: () => void } | null;
}) {
  const { linked } = props;
  return (
    <Field
      label={props.label}
      extra={
        linked ? (
          <LinkedButtons testid={props.testid} bookValue={props.value} seriesValue={linked.value} onDownload={() => props.onChange(linked.value ?? '')} onUpload={linked.onPush} />
        ) : undefined
      }
    >
      <TextInput testid={props.testid} value={props.value} placeholder={props.placeholder} multiline={props.multiline} onChange={props.onChange} />
    </Field>
  );
}

/** The series elements not yet linked, offered for import. */
export function SeriesImport(props: { testid: string; options: readonly { id: string; name: string }[]; onImport: (id: string) => void }) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState('');
  if (props.options.length === 0) return null;
  return (
    <div className="flex items-center gap-2 rounded-lg border border-secondary p-2 text-sm" data-testid={props.testid}>
      <span className="text-text-secondary">{t('seriesImport.importFromSeries')}</span>
      <select data-testid={`${props.testid}-select`} className={`${inputClass} flex-1`} value={chosen} onChange={(e) => setChosen(e.target.value)}>
        <option value="">{t('seriesImport.selectElement')}</option>
        {props.options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.name}
          </option>
        ))}
      </select>
      <button
        type="button"
        data-testid={`${props.testid}-button`}
        className={buttonClass}
        disabled={!chosen}
        onClick={() => {
          props.onImport(chosen);
          setChosen('');
        }}
      >
        {t('seriesImport.importButton')}
      </button>
    </div>
  );
}
