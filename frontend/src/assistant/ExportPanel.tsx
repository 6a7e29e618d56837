// The export panel of the book settings: the format, the chapters with the version of each, and
// the file saved in the download folder under the book's title.
import { FileDown } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { useCurrentBook } from '../shared/bookContext';
import { focusIsLost } from '../shared/modal';
import { ApiError } from '../api/client';
import { ServiceUnreachableError } from '../api/shell';
import { LocalStoreClosedError } from '../data/books';
import { useExportData, type ExportFormat } from '../data/export';
import { saveDownload } from './download';
import { chapterLabel, defaultVersion, exportFileName, exportSelection, kExportFormats, versionLabel, type ExportChapter } from './exportRules';
import { Busy, ErrorLine, buttonClass } from './ui';

export function ExportPanel() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const data = useExportData();
  const { showError, showSuccess } = useAlerts();
  const [chapters, setChapters] = useState<ExportChapter[] | null>(null);
  const [chosen, setChosen] = useState<Record<string, number | undefined>>({});
  const [format, setFormat] = useState<ExportFormat>('epub');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const bookId = book?.bookId ?? null;
  // The button is disabled while the file is made, which drops the focus: it takes it back after.
  const go = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!busy && focusIsLost()) go.current?.focus();
  }, [busy]);

  useEffect(() => {
    if (!bookId) return;
    let live = true;
    data
      .exportInfo(bookId)
      .then((list) => {
        if (!live) return;
        const all = Array.isArray(list) ? list : [];
        setChapters(all);
        setChosen(Object.fromEntries(all.map((c) => [c.chapterId, defaultVersion(c.availableVersions ?? [])])));
      })
      .catch((e) => live && setError(readFailure(e)));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bookId]);

  const readFailure = (e: unknown) =>
    e instanceof LocalStoreClosedError ? t('exportOption.localStoreClosed') : e instanceof ServiceUnreachableError ? e.message : t('exportOption.serverError');
  const selection = exportSelection(chapters ?? [], chosen);
  const toggle = (c: ExportChapter) =>
    setChosen((s) => ({ ...s, [c.chapterId]: s[c.chapterId] === undefined ? defaultVersion(c.availableVersions ?? []) : undefined }));
  const all = chapters !== null && selection.length === chapters.length;
  const selectAll = () =>
    setChosen(all ? {} : Object.fromEntries((chapters ?? []).map((c) => [c.chapterId, chosen[c.chapterId] ?? defaultVersion(c.availableVersions ?? [])])));

  const run = async () => {
    if (!book) return showError(t('exportOption.noBookSelected'));
    // No list to choose from: the reason it is missing, not a missing choice.
    if (chapters === null && error) return showError(error);
    if (selection.length === 0) return showError(t('exportOption.noChaptersSelected'));
    setBusy(true);
    try {
      const file = await data.exportFile(book.bookId, format, selection);
      // Said done only once the shell has the file in the download folder.
      const end = await saveDownload(file, exportFileName(book, format));
      if ('saved' in end) showSuccess(t('exportOption.savedAs', { name: end.saved }));
      else if ('failed' in end) {
        console.error('export not saved:', end.failed);
        showError(t('exportOption.saveFailed'));
      } else {
        console.warn('export saving not confirmed within the wait');
        showError(t('exportOption.saveUnconfirmed'));
      }
    } catch (e) {
      if (e instanceof LocalStoreClosedError || e instanceof ServiceUnreachableError) showError(readFailure(e));
      else showError(e instanceof ApiError ? t('exportOption.downloadError') : messageOf(e) || t('exportOption.unknownError'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section data-testid="export-panel" className="flex flex-col gap-4 p-6 text-sm text-text-primary">
      <div>
        <h3 className="mb-1 font-semibold">{t('exportOption.formatLabel')}</h3>
        <div className="flex gap-2">
          {kExportFormats.map((f) => (
            <button
              key={f}
              type="button"
              data-testid={`export-format-${f}`}
              aria-pressed={format === f}
              onClick={() => setFormat(f)}
              className={`rounded-md px-4 py-2 font-medium ${format === f ? 'bg-primary text-white' : 'bg-secondary'}`}
            >
              {f.toUpperCase()}
            </button>
          ))}
        </div>
      </div>
      <div className="flex flex-col gap-2">
        <div className="flex items-center justify-between">
          <h3 className="font-semibold">{t('exportOption.chapters')}</h3>
          {chapters && chapters.length > 0 && (
            <button type="button" onClick={selectAll} className="text-xs text-primary hover:underline">
              {all ? t('exportOption.deselectAll') : t('exportOption.selectAll')}
            </button>
          )}
        </div>
        <ErrorLine text={error} />
        {!chapters && !error && <Busy text={t('exportOption.loadingChapters')} />}
        {chapters && chapters.length === 0 && <p className="text-text-secondary">{t('exportOption.noChaptersAvailable')}</p>}
        <ul className="flex flex-col gap-1">
          {(chapters ?? []).map((c) => {
            const version = chosen[c.chapterId];
            const versions = c.availableVersions ?? [];
            return (
              <li key={c.chapterId} data-testid={`export-chapter-${c.chapterId}`} className="rounded-md bg-background p-2">
                <label className="flex items-center gap-2">
                  <input type="checkbox" checked={version !== undefined} onChange={() => toggle(c)} />
                  <span className="flex-1">{chapterLabel(c)}</span>
                </label>
                {version !== undefined && versions.length > 1 && (
                  <div className="mt-1 flex flex-wrap gap-1 pl-6">
                    {versions.map((v) => (
                      <button
                        key={v}
                        type="button"
                        data-testid={`export-version-${c.chapterId}-${v}`}
                        aria-pressed={version === v}
                        onClick={() => setChosen((s) => ({ ...s, [c.chapterId]: v }))}
                        className={`rounded-full px-2 py-0.5 text-xs ${version === v ? 'bg-primary text-white' : 'bg-secondary'}`}
                      >
                        {versionLabel(v, t as (k: string) => string)}
                      </button>
                    ))}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      </div>
      <button id="export-go" ref={go} type="button" disabled={busy} onClick={run} className={buttonClass}>
        <FileDown size={16} />
        {busy ? t('exportOption.exporting') : `${t('exportOption.exportButton')} ${format.toUpperCase()} (${selection.length})`}
      </button>
    </section>
  );
}
