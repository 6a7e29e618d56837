// The import of a DOCX manuscript on the service: the file is read there, the author picks the
// chapters, names the book and chooses the version the text goes to.
import { FileUp, Loader2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ImportParseAnswer } from '../api/service/types';
import { messageOf, useAlerts } from '../shared/alerts';
import { useLibraryData } from '../data/library';
import { importTitle } from './library';
import { Field, FormError, kInputClass } from './formParts';
import { DialogButtons } from './HomeDialog';

const kVersions = [
  { value: 1, key: 'chapterVersions.prompt' },
  { value: 2, key: 'chapterVersions.draft' },
  { value: 3, key: 'chapterVersions.refine' },
  { value: 4, key: 'chapterVersions.review' },
  { value: 5, key: 'chapterVersions.final' },
] as const;

/** The chapters the editor can hold: all but those too long. */
function importable(answer: ImportParseAnswer): number[] {
  return answer.chapters.filter((c) => !c.tooLong).map((c) => c.index);
}

export function ImportBookForm(props: { onDone: () => void; onBack: () => void }) {
  const { t } = useTranslation();
  const { parseManuscript, importManuscript } = useLibraryData();
  const { showError, showSuccess } = useAlerts();
  const fileInput = useRef<HTMLInputElement>(null);
  const [parsed, setParsed] = useState<ImportParseAnswer | null>(null);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [title, setTitle] = useState('');
  const [subTitle, setSubTitle] = useState('');
  const [summary, setSummary] = useState('');
  const [version, setVersion] = useState(2);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState<'' | 'parsing' | 'importing'>('');

  const pick = async (file: File | undefined) => {
    if (!file) return;
    if (!file.name.toLowerCase().endsWith('.docx')) {
      setError(t('importBook.error.invalidFormat'));
      return;
    }
    setError('');
    setBusy('parsing');
    try {
      const answer = await parseManuscript(file);
      setParsed(answer);
      setSelected(new Set(importable(answer)));
      // What the writer typed stays; an empty title takes the manuscript's own, else the file's name.
      setTitle((typed) => (typed.trim() ? typed : importTitle(answer.title, file.name)));
      setSubTitle((typed) => (typed.trim() ? typed : (answer.subTitle ?? '')));
      setSummary((typed) => (typed.trim() ? typed : (answer.summary ?? '')));
    } catch (e) {
      showError(messageOf(e) || t('importBook.error.parseFailed'));
    } finally {
      setBusy('');
      if (fileInput.current) fileInput.current.value = '';
    }
  };

  const submit = async () => {
    if (!parsed) return;
    if (title.trim() === '') {
      setError(t('importBook.error.titleRequired'));
      return;
    }
    if (selected.size === 0) {
      setError(t('importBook.error.noChaptersSelected'));
      return;
    }
    setError('');
    setBusy('importing');
    try {
      await importManuscript({
        importId: parsed.importId,
        title,
        subTitle,
        summary,
        version,
        selectedChapterIndexes: parsed.chapters.map((c) => c.index).filter((i) => selected.has(i)),
      });
      showSuccess(t('importBook.success'));
      props.onDone();
    } catch (e) {
      showError(messageOf(e) || t('importBook.error.importFailed'));
    } finally {
      setBusy('');
    }
  };

  const toggle = (index: number) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(index)) next.delete(index);
      else next.add(index);
      return next;
    });
  const all = parsed !== null && selected.size === importable(parsed).length;
  const tooLong = parsed?.chapters.filter((c) => c.tooLong) ?? [];

  return (
    <div id="import-book-form" className="flex flex-col gap-4">
      <input ref={fileInput} id="import-file" type="file" accept=".docx" className="hidden" onChange={(e) => void pick(e.target.files?.[0])} />
      <button
        type="button"
        id="import-pick"
        disabled={busy !== ''}
        onClick={() => fileInput.current?.click()}
        className="flex items-center justify-center gap-2 rounded-xl border border-dashed border-gray p-5 text-text-secondary transition enabled:hover:border-primary enabled:hover:text-text-primary"
      >
        {busy === 'parsing' ? <Loader2 size={20} className="animate-spin" /> : <FileUp size={20} />}
        {t(busy === 'parsing' ? 'importBook.parsing' : 'importBook.pickFile')}
      </button>
      {parsed && (
        <>
          <div className="flex flex-col gap-2">
            <div className="flex items-center justify-between text-sm">
              <span className="font-medium">{t('importBook.chapters.title')}</span>
              <span className="text-text-secondary">{t('importBook.chapters.detected', { count: parsed.chapters.length })}</span>
              <button
                type="button"
                id="import-select-all"
                className="text-primary hover:underline"
                onClick={() => setSelected(all ? new Set() : new Set(importable(parsed)))}
              >
                {t(all ? 'importBook.chapters.deselectAll' : 'importBook.chapters.selectAll')}
              </button>
            </div>
            <ul id="import-chapters" className="flex max-h-48 flex-col gap-1 overflow-y-auto rounded-lg border border-gray-dark p-2">
              {parsed.chapters.map((c) => (
                <li key={c.index}>
                  <label className="flex items-center gap-3 rounded px-2 py-1 text-sm hover:bg-secondary">
                    <input
                      type="checkbox"
                      data-testid="import-chapter"
                      checked={selected.has(c.index)}
                      disabled={c.tooLong === true}
                      onChange={() => toggle(c.index)}
                      className="accent-primary"
                    />
                    <span className={`flex-1 truncate${c.tooLong ? ' text-error' : ''}`}>{c.title}</span>
                    <span data-testid="import-chapter-words" className="text-xs text-text-secondary">
                      {c.tooLong ? t('importBook.chapters.tooLong') : t('importBook.chapters.words', { count: c.wordCount })}
                    </span>
                  </label>
                </li>
              ))}
            </ul>
            {tooLong.length > 0 && (
              <p id="import-too-long" className="text-xs text-error">
                {t('importBook.chapters.tooLongNotice', { count: tooLong.length, titles: tooLong.map((c) => c.title).join(', ') })}
              </p>
            )}
            {(parsed.notes ?? 0) > 0 && (
              <p id="import-notes" className="text-xs text-text-secondary">
                {t('importBook.chapters.notes', { count: parsed.notes })}
              </p>
            )}
          </div>
          <Field label={t('importBook.fields.title')} htmlFor="import-title">
            <input id="import-title" className={kInputClass} value={title} onChange={(e) => setTitle(e.target.value)} disabled={busy !== ''} />
          </Field>
          <Field label={t('importBook.fields.subTitle')} htmlFor="import-subtitle">
            <input id="import-subtitle" className={kInputClass} value={subTitle} onChange={(e) => setSubTitle(e.target.value)} disabled={busy !== ''} />
          </Field>
          <Field label={t('importBook.fields.summary')} htmlFor="import-summary">
            <textarea id="import-summary" rows={3} className={kInputClass} value={summary} onChange={(e) => setSummary(e.target.value)} disabled={busy !== ''} />
          </Field>
          <Field label={t('importBook.fields.version')} htmlFor="import-version">
            <select id="import-version" className={kInputClass} value={version} onChange={(e) => setVersion(Number(e.target.value))} disabled={busy !== ''}>
              {kVersions.map((v) => (
                <option key={v.value} value={v.value}>
                  {t(v.key)}
                </option>
              ))}
            </select>
          </Field>
        </>
      )}
      <FormError id="import-error" text={error} />
      <DialogButtons
        confirmId="import-submit"
        cancel={t('common.back')}
        confirm={t(busy === 'importing' ? 'importBook.importing' : 'importBook.submit')}
        onCancel={props.onBack}
        onConfirm={() => void submit()}
        busy={busy !== '' || parsed === null}
      />
    </div>
  );
}
