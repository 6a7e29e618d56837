// "/book/:bookId/chapter/:chapterId": brings the route's chapter into the frame, then the editor.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useParams } from 'react-router';
import { useChapterData } from '../../data/chapters';
import { messageOf, useAlerts } from '../../shared/alerts';
import { useCurrentBook, useCurrentChapter } from '../../shared/bookContext';
import { LazyBoundary, lazyModule } from '../../shared/lazyModule';
import { freshestContent, kReadAfterSaveMs, saveMark, savesAnswered } from '../../editor/saveState';
import { currentChapterFrom, isChapter, kDefaultVersion } from './chapterState';

const ChapterEditor = lazyModule(() => import('../../editor/ChapterEditor'), 'ChapterEditor');

export function ChapterRoute() {
  const { t } = useTranslation();
  const { chapterId = '' } = useParams();
  const { book } = useCurrentBook();
  const { chapter, setChapter } = useCurrentChapter();
  const { getLastChapter, getWholeChapter } = useChapterData();
  const { showError } = useAlerts();
  const fetching = useRef('');
  const bookId = book?.bookId ?? '';
  const current = chapter?.chapterId === chapterId;

  useEffect(() => {
    if (!bookId || current || fetching.current === chapterId) return;
    fetching.current = chapterId;
    void (async () => {
      try {
        let next: unknown = null;
        let mark = saveMark();
        if (chapter === null) {
          // Nothing open yet: the last chapter, unless the route names another one.
          const last = await getLastChapter(bookId);
          if (isChapter(last) && last.chapterId === chapterId) next = last;
          else next = await getWholeChapter(chapterId, last?.chapterContent?.version ?? kDefaultVersion, bookId);
        } else {
          // Back to a chapter whose save made on leaving still travels: read after it lands.
          await savesAnswered({ chapterId, version: chapter.chapterContent.version }, kReadAfterSaveMs);
          mark = saveMark();
          next = await getWholeChapter(chapterId, chapter.chapterContent.version, bookId);
        }
        if (isChapter(next)) {
          const read = currentChapterFrom(next, chapter?.chapterContent.version);
          const content = freshestContent({ chapterId, version: read.chapterContent.version }, mark, read.chapterContent.content);
          setChapter({ ...read, chapterContent: { ...read.chapterContent, content } });
        } else showError(t('pennoxChapterComponent.errorFetchChapter'));
      } catch (e) {
        showError(messageOf(e) || t('pennoxChapterComponent.errorFetchChapter'));
      } finally {
        fetching.current = '';
      }
    })();
  }, [bookId, chapterId, current, chapter, getLastChapter, getWholeChapter, setChapter, showError, t]);

  if (!current) return null;
  return (
    <LazyBoundary>
      <ChapterEditor />
    </LazyBoundary>
  );
}
