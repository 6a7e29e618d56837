// "/book/:bookId": reopens the last chapter, or offers the first chapter or the sheet.
import { BookOpen, NotebookPen } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useChapterData } from '../../data/chapters';
import { isFailure } from '../../data/path';
import { messageOf, useAlerts } from '../../shared/alerts';
import { focusIsLost } from '../../shared/modal';
import { useCurrentBook, useFrameSetters } from '../../shared/bookContext';
import { kSheetOrder } from '../chapters/chapterRules';
import { currentChapterFrom, isChapter, kDefaultVersion } from './chapterState';

export function chapterPath(bookId: string, chapterId: string): string {
  return `/book/${bookId}/chapter/${chapterId}`;
}

export function BookEntry() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { book } = useCurrentBook();
  const { setChapter } = useFrameSetters();
  const { getLastChapter, addChapter } = useChapterData();
  const { showError } = useAlerts();
  const [intro, setIntro] = useState(false);
  const [busy, setBusy] = useState(false);
  const asked = useRef('');
  const bookId = book?.bookId ?? '';

  useEffect(() => {
    if (!bookId || asked.current === bookId) return;
    asked.current = bookId;
    void (async () => {
      try {
        const last = await getLastChapter(bookId);
        if (isChapter(last)) {
          setChapter(currentChapterFrom(last));
          navigate(chapterPath(bookId, last.chapterId), { replace: true });
          return;
        }
      } catch (e) {
        showError(messageOf(e) || t('homePage.errors.lastChapterError'));
      }
      setIntro(true);
    })();
  }, [bookId, getLastChapter, navigate, setChapter, showError, t]);

  // A book opened on its introduction: the keys start on its first choice.
  const firstChoice = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (intro && focusIsLost()) firstChoice.current?.focus();
  }, [intro]);

  if (!book || !intro) return null;

  const create = async (title: string, chapterOrder: number) => {
    setBusy(true);
    try {
      const id = await addChapter({ bookId, title, chapterOrder });
      if (isFailure(id)) throw new Error('');
      setChapter({ chapterId: id, title, chapterOrder, chapterContent: { version: kDefaultVersion, content: '', wordsCount: 0 } });
      navigate(chapterPath(bookId, id));
    } catch (e) {
      showError(messageOf(e) || t('pennoxChapterComponent.errorChapterSubmit'));
    } finally {
      setBusy(false);
    }
  };

  const choice = 'flex w-72 flex-col items-start gap-2 rounded-2xl border border-gray-dark bg-tertiary p-6 text-left transition hover:border-primary disabled:opacity-50';
  return (
    <section id="book-introduction" className="flex flex-1 flex-col items-center justify-center gap-8 p-10">
      <div className="flex flex-col items-center gap-2 text-center">
        <h1 className="font-display text-3xl">{t('pennoxIntroduction.welcomeTitle')}</h1>
        <p className="text-text-secondary">{t('pennoxIntroduction.intro')}</p>
      </div>
      <div className="flex flex-wrap justify-center gap-6">
        <button type="button" id="intro-create-chapter" ref={firstChoice} className={choice} disabled={busy} onClick={() => void create(t('pennoxIntroduction.createChapter.defaultTitle'), 1)}>
          <BookOpen className="text-primary" />
          <span className="text-lg font-semibold">{t('pennoxIntroduction.createChapter.title')}</span>
          <span className="text-sm text-text-secondary">{t('pennoxIntroduction.createChapter.description')}</span>
        </button>
        <button type="button" id="intro-create-sheet" className={choice} disabled={busy} onClick={() => void create(book.title, kSheetOrder)}>
          <NotebookPen className="text-primary" />
          <span className="text-lg font-semibold">{t('pennoxIntroduction.createSheet.title')}</span>
          <span className="text-sm text-text-secondary">{t('pennoxIntroduction.createSheet.description')}</span>
        </button>
      </div>
    </section>
  );
}
