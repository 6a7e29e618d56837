// Small pieces the assistant's panels share: the panel's frame, a search row, the switches with
// their confirmation, the tag pickers and the "not configured" notice.
import { Loader2, Search, X } from 'lucide-react';
import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../shared/modal';
import { tagSuggestions, type TagOption } from './text';
import { useAssistantUnavailable } from './streamRun';

export function PanelFrame({ title, description, children, testId }: { title: string; description?: string; children: ReactNode; testId: string }) {
  return (
    <section data-testid={testId} className="flex h-full flex-col gap-3 overflow-y-auto p-4 text-text-primary">
      <header>
        <h2 className="text-lg font-semibold">{title}</h2>
        {description && <p className="text-sm text-text-secondary">{description}</p>}
      </header>
      {children}
    </section>
  );
}

export function SearchRow(props: {
  id: string;
  label: string;
  placeholder: string;
  action: string;
  busy: boolean;
  onSearch: (text: string) => void;
}) {
  const [text, setText] = useState('');
  const submit = (e: FormEvent) => {
    e.preventDefault();
    props.onSearch(text);
  };
  return (
    <form onSubmit={submit} className="flex items-end gap-2">
      {/* The field gives way in a narrowed panel; the button keeps its label whole. */}
      <label className="flex min-w-0 flex-1 flex-col gap-1 text-sm text-text-secondary">
        {props.label}
        <input
          id={props.id}
          value={text}
          onChange={(e) => setText(e.target.value)}
          placeholder={props.placeholder}
          className="w-full min-w-0 rounded-md border border-secondary bg-background px-3 py-2 text-text-primary outline-none focus:border-primary"
        />
      </label>
      <button
        id={`${props.id}-go`}
        type="submit"
        disabled={props.busy}
        className="flex shrink-0 items-center gap-1 rounded-md bg-primary px-3 py-2 text-sm font-medium text-white hover:bg-primary-dark disabled:opacity-60"
      >
        {props.busy ? <Loader2 size={16} className="animate-spin" /> : <Search size={16} />}
        {props.action}
      </button>
    </form>
  );
}

export function Busy({ text }: { text: string }) {
  return (
    <p className="flex items-center gap-2 text-sm text-text-secondary" role="status">
      <Loader2 size={16} className="animate-spin" />
      {text}
    </p>
  );
}

export function ErrorLine({ text }: { text: string }) {
  return text ? (
    <p role="alert" className="rounded-md border-l-4 border-error bg-tertiary p-2 text-sm">
      {text}
    </p>
  ) : null;
}

/** Said above a generated text that was cut off on the way: it is readable, not finished. */
export function IncompleteNotice() {
  const { t } = useTranslation();
  return (
    <p role="alert" data-testid="generation-incomplete" className="rounded-md border-l-4 border-error bg-tertiary p-2 text-sm">
      {t('lmTextPreview.incomplete')}
    </p>
  );
}

/** The service's own words, once, when it cannot generate; the tools that still work stay offered. */
export function UnavailableNotice() {
  const text = useAssistantUnavailable();
  return text ? (
    <p data-testid="assistant-unavailable" className="rounded-md border-l-4 border-warning bg-tertiary p-2 text-sm">
      {text}
    </p>
  ) : null;
}

/** A modal box over the window. */
export function Dialog({ title, onClose, children, testId, wide }: { title: string; onClose: () => void; children: ReactNode; testId: string; wide?: boolean }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose);
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/50" role="presentation">
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        data-testid={testId}
        className={`flex max-h-[90vh] w-full flex-col gap-3 rounded-lg bg-tertiary p-5 text-text-primary shadow-xl ${wide ? 'max-w-3xl' : 'max-w-xl'}`}
      >
        <header className="flex items-center justify-between">
          <h2 className="text-lg font-semibold">{title}</h2>
          <button type="button" aria-label={t('common.close')} title={t('common.close')} onClick={onClose} className="text-text-secondary hover:text-text-primary">
            <X size={18} />
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}

/** Asks before a switch turns on; turning off is immediate. */
export function GenerationSwitches({ explicit, smart, onChange }: { explicit: boolean; smart: boolean; onChange: (v: { explicit: boolean; smart: boolean }) => void }) {
  const { t } = useTranslation();
  const [asking, setAsking] = useState<'explicit' | 'smart' | null>(null);
  const flip = (which: 'explicit' | 'smart', on: boolean) => {
    if (!on) onChange({ explicit, smart, [which]: false });
    else setAsking(which);
  };
  const row = (which: 'explicit' | 'smart', value: boolean) => (
    <label className="flex items-center gap-2 text-sm">
      <input type="checkbox" data-testid={`switch-${which}`} checked={value} onChange={(e) => flip(which, e.target.checked)} />
      {t(`generationOptions.${which}.label`)}
    </label>
  );
  return (
    <div className="flex flex-col gap-1">
      {row('explicit', explicit)}
      {row('smart', smart)}
      {asking && (
        <div
          role="alertdialog"
          data-kind={asking === 'explicit' ? 'alert' : 'information'}
          className={`rounded-md border-l-4 bg-background p-3 text-sm ${asking === 'explicit' ? 'border-error' : 'border-info'}`}
        >
          <p className="font-semibold">{t(`generationOptions.${asking}.alertTitle`)}</p>
          <p className="text-text-secondary">{t(`generationOptions.${asking}.alertMessage`)}</p>
          <div className="mt-2 flex justify-end gap-2">
            <button type="button" onClick={() => setAsking(null)} className="rounded px-2 py-1 hover:bg-secondary">
              {t('generationOptions.cancel')}
            </button>
            <button
              type="button"
              data-testid="switch-confirm"
              onClick={() => {
                onChange({ explicit, smart, [asking]: true });
                setAsking(null);
              }}
              className="rounded bg-primary px-2 py-1 text-white"
            >
              {t('generationOptions.activate')}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

export interface BookTagLists {
  characters: TagOption[];
  locations: TagOption[];
  objects: TagOption[];
  worldElements: TagOption[];
}
export const kNoTags: BookTagLists = { characters: [], locations: [], objects: [], worldElements: [] };
const kTagLists: (keyof BookTagLists)[] = ['characters', 'locations', 'objects', 'worldElements'];

function TagPicker({ label, options, chosen, onChange, testId }: { label: string; options: TagOption[]; chosen: TagOption[]; onChange: (tags: TagOption[]) => void; testId: string }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState('');
  const suggestions = tagSuggestions(options, chosen, typed);
  return (
    <div className="flex min-w-0 flex-col gap-1 text-sm" data-testid={testId}>
      <span className="text-text-secondary">{label}</span>
      <div className="flex flex-wrap gap-1">
        {chosen.length === 0 && <span className="text-text-dimmed">{t('vizezUvadad.tags.none')}</span>}
        {chosen.map((tag) => (
          <span key={tag.value} className="flex items-center gap-1 rounded-full bg-secondary px-2 py-0.5">
            {tag.label}
            <button type="button" aria-label={t('common.removeNamed', { name: tag.label })} title={t('common.removeNamed', { name: tag.label })} onClick={() => onChange(chosen.filter((c) => c.value !== tag.value))}>
              <X size={12} />
            </button>
          </span>
        ))}
      </div>
      <input
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
        placeholder={t('vizezUvadad.tags.addTagPlaceholder')}
        className="w-full min-w-0 rounded-md border border-secondary bg-background px-2 py-1 outline-none focus:border-primary"
      />
      {suggestions.length > 0 && (
        <ul className="rounded-md border border-secondary bg-background">
          {suggestions.map((s) => (
            <li key={s.value}>
              <button
                type="button"
                className="w-full px-2 py-1 text-left hover:bg-secondary"
                onClick={() => {
                  onChange([...chosen, s]);
                  setTyped('');
                }}
              >
                {s.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function TagPickers({ options, chosen, onChange }: { options: BookTagLists; chosen: BookTagLists; onChange: (tags: BookTagLists) => void }) {
  const { t } = useTranslation();
  return (
    <div className="grid grid-cols-2 gap-3">
      {kTagLists.map((key) => (
        <TagPicker key={key} testId={`tags-${key}`} label={t(`vizezUvadad.tags.${key}`)} options={options[key]} chosen={chosen[key]} onChange={(tags) => onChange({ ...chosen, [key]: tags })} />
      ))}
    </div>
  );
}

export const inputClass = 'rounded-md border border-secondary bg-background px-3 py-2 text-text-primary outline-none focus:border-primary';
export const buttonClass = 'flex items-center justify-center gap-1 rounded-md bg-primary px-3 py-2 text-sm font-medium text-white hover:bg-primary-dark disabled:opacity-60';
export const quietButtonClass = 'flex items-center justify-center gap-1 rounded-md border border-secondary px-3 py-2 text-sm hover:bg-secondary disabled:opacity-60';
