// A book's basic information: title, subtitle, summary, publication date, word goal, and its cover.
import { ImagePlus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { useCurrentBook } from '../shared/bookContext';
import { isFailure } from '../data/path';
import { useBookSettingsData } from '../data/bookSettings';
import { dateFieldValue, dateShown, dateTyped, titleProblem, wordCountValue } from './basicInformation';
import { useSettingsSave } from './settingsFrame';
import { Field, inputClass, quietButtonClass, useFailure } from './ui';

const kCoverTypes = ['image/png', 'image/jpeg', 'image/webp'];

export function BasicInformationPanel() {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const { book, setBook } = useCurrentBook();
  const { showError, showSuccess } = useAlerts();
  const fail = useFailure();
  const data = useBookSettingsData();
  const [form, setForm] = useState(() => ({
    title: book?.title ?? '',
    subTitle: book?.subTitle ?? '',
    summary: book?.summary ?? '',
    wordCount: String(book?.desiredWordCount || ''),
  }));
  const [coverBusy, setCoverBusy] = useState(false);
  const coverFile = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  // The date is written, and read, in the interface language's order of day, month and year.
  const [dateText, setDateText] = useState(() => dateShown(dateFieldValue(book?.publicationDate), lang));
  const dateLang = useRef(lang);
  useEffect(() => {
    if (dateLang.current === lang) return;
    const value = dateTyped(dateText, dateLang.current);
    dateLang.current = lang;
    if (value !== null) setDateText(dateShown(value, lang));
  }, [lang, dateText]);
  const set = (key: keyof typeof form) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));

  useSettingsSave(async () => {
    if (!book) return;
    const problem = titleProblem(form.title);
    if (problem) {
      showError(t(problem));
      return;
    }
    const publicationDate = dateTyped(dateText, lang);
    if (publicationDate === null) {
      showError(t('basicInformationSetting.error.dateInvalid', { format: t('basicInformationSetting.fields.publicationDateFormat') }));
      return;
    }
    const info = {
      bookId: book.bookId,
      title: form.title,
      subTitle: form.subTitle,
      summary: form.summary,
      publicationDate,
      wordCount: wordCountValue(form.wordCount),
    };
    try {
      if (isFailure(await data.saveBasicInfo(info))) {
        fail(null, 'basicInformationSetting.error.update');
        return;
      }
      setBook((b) =>
        b && b.bookId === info.bookId
          ? { ...b, title: info.title, subTitle: info.subTitle, summary: info.summary, publicationDate: info.publicationDate, desiredWordCount: info.wordCount }
          : b,
      );
      showSuccess(t('basicInformationSetting.success.update'));
    } catch (e) {
      fail(e, 'basicInformationSetting.error.update');
    }
  });

  const sendCover = async (file: File | undefined) => {
    if (!book) return;
    if (!file) {
      showError(t('basicInformationSetting.error.noFileSelected'));
      return;
    }
    if (!kCoverTypes.includes(file.type)) return;
    setCoverBusy(true);
    try {
      const url = await data.uploadCover(book.bookId, file);
      setBook((b) => (b && b.bookId === book.bookId ? { ...b, coverImage: url } : b));
    } catch (e) {
      fail(e, 'basicInformationSetting.error.unknown');
    } finally {
      setCoverBusy(false);
    }
  };

  const removeCover = async () => {
    if (!book) return;
    setCoverBusy(true);
    try {
      if (isFailure(await data.removeCover(book.bookId))) fail(null, 'basicInformationSetting.error.removeCover');
      else setBook((b) => (b && b.bookId === book.bookId ? { ...b, coverImage: '' } : b));
    } catch (e) {
      fail(e, 'basicInformationSetting.error.removeCover');
    } finally {
      setCoverBusy(false);
    }
  };

  const drop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    const file = Array.from(e.dataTransfer.files).find((f) => kCoverTypes.includes(f.type));
    if (file) void sendCover(file);
  };

  if (!book) return null;
  return (
    // The cover goes below the fields where the dialog is too narrow for both side by side.
    <div className="flex flex-wrap gap-8 p-6">
      <div className="flex min-w-64 flex-1 flex-col gap-4">
        <Field label={t('basicInformationSetting.fields.title')} htmlFor="book-title">
          <input id="book-title" className={inputClass} value={form.title} placeholder={t('basicInformationSetting.fields.titlePlaceholder')} onChange={set('title')} />
        </Field>
        <Field label={t('basicInformationSetting.fields.subtitle')} htmlFor="book-subtitle">
          <input id="book-subtitle" className={inputClass} value={form.subTitle} placeholder={t('basicInformationSetting.fields.subtitlePlaceholder')} onChange={set('subTitle')} />
        </Field>
        <Field label={t('basicInformationSetting.fields.summary')} htmlFor="book-summary">
          <textarea id="book-summary" rows={6} className={inputClass} value={form.summary} placeholder={t('basicInformationSetting.fields.summaryPlaceholder')} onChange={set('summary')} />
        </Field>
        {/* Side by side while each keeps the room of its placeholder, else one above the other. */}
        <div className="grid grid-cols-[repeat(auto-fit,minmax(11rem,1fr))] gap-4">
          <Field label={t('basicInformationSetting.fields.publicationDate')} htmlFor="book-publication-date">
            <input
              id="book-publication-date"
              inputMode="numeric"
              className={inputClass}
              value={dateText}
              placeholder={t('basicInformationSetting.fields.publicationDateFormat')}
              aria-invalid={dateTyped(dateText, lang) === null}
              onChange={(e) => setDateText(e.target.value)}
              onBlur={() => {
                const value = dateTyped(dateText, lang);
                if (value) setDateText(dateShown(value, lang));
              }}
            />
          </Field>
          <Field label={t('basicInformationSetting.fields.wordCount')} htmlFor="book-word-count">
            <input id="book-word-count" type="number" min={0} className={inputClass} value={form.wordCount} placeholder={t('basicInformationSetting.fields.wordCountPlaceholder')} onChange={set('wordCount')} />
          </Field>
        </div>
      </div>
      <div className="flex w-[220px] flex-col gap-2">
        <span className="text-sm font-medium text-text-secondary">{t('basicInformationSetting.fields.coverImage')}</span>
        {/* A Tab stop of its own: Enter or Space opens the file picker, as a click does. */}
        <label
          htmlFor="book-cover-file"
          data-testid="cover-drop"
          role="button"
          tabIndex={coverBusy ? -1 : 0}
          aria-label={t('a11y.chooseCover')}
          aria-disabled={coverBusy || undefined}
          onKeyDown={(e) => {
            if (e.key !== 'Enter' && e.key !== ' ') return;
            e.preventDefault();
            if (!coverBusy) coverFile.current?.click();
          }}
          onDragOver={(e) => {
            e.preventDefault();
            setDragging(true);
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={drop}
          className={`flex aspect-[2/3] cursor-pointer items-center justify-center overflow-hidden rounded-xl border-2 border-dashed ${dragging ? 'border-primary bg-primary/10' : 'border-gray-dark bg-secondary'} ${coverBusy ? 'opacity-60' : ''}`}
        >
          {book.coverImage ? (
            <img src={book.coverImage} alt={t('basicInformationSetting.fields.coverImageAlt')} className="h-full w-full object-cover" />
          ) : (
            <ImagePlus size={36} className="text-text-dimmed" />
          )}
        </label>
        <input
          ref={coverFile}
          id="book-cover-file"
          type="file"
          accept="image/png,image/jpeg,image/webp"
          className="hidden"
          disabled={coverBusy}
          onChange={(e) => {
            void sendCover(e.target.files?.[0]);
            e.target.value = '';
          }}
        />
        {book.coverImage && (
          <button type="button" id="cover-remove" className={`${quietButtonClass} flex items-center justify-center gap-1`} disabled={coverBusy} onClick={() => void removeCover()}>
            <Trash2 size={14} />
            {t('common.delete')}
          </button>
        )}
      </div>
    </div>
  );
}
