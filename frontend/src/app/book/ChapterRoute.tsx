// "/book/:bookId/chapter/:chapterId": brings the route's chapter into the frame, then the editor; a
// chapter that could not be read says so in its place, with a way to try again.
import { RotateCw } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router';
import { serviceUnreachable, subscribeServiceReachability } from '../../api/shell';
import { chapterListStale, useChapterData } from '../../data/chapters';
import { messageOf, useAlerts } from '../../shared/alerts';
import { useAskedChapter, useCurrentBook, useCurrentChapter } from '../../shared/bookContext';
import { LazyBoundary, lazyModule } from '../../shared/lazyModule';
import { freshestContent, saveMark } from '../../editor/saveState';
import { chapterPath } from './BookEntry';
import { currentChapterFrom, isChapter, kDefaultVersion } from './chapterState';
import { dropReadAhead, readToOpen, takeReadAhead } from './openingRead';

const ChapterEditor = lazyModule(() => import('../../editor/ChapterEditor'), 'ChapterEditor');

// While the service cannot be reached, the read is tried again this often, and at once whenever
// another request reaches it.
const kRetryMs = 5000;

interface Unread {
  chapterId: string;
  message: string;
  unreachable: boolean;
}

export function ChapterRoute() {
  const { t } = useTranslation();
  const { chapterId = '' } = useParams();
  const { book } = useCurrentBook();
  const { chapter, setChapter } = useCurrentChapter();
  const { getLastChapter, getWholeChapter } = useChapterData();
  const navigate = useNavigate();
  const { showError } = useAlerts();
  const { asked } = useAskedChapter();
  const askedTitle = useRef('');
  askedTitle.current = asked?.chapterId === chapterId ? asked.title : '';
  const [unread, setUnread] = useState<Unread | null>(null);
  const [attempt, setAttempt] = useState(0);
  const fetching = useRef('');
  // Only the newest read, and only of the chapter the route names now, goes into the frame: one the
  // author has moved on from would put its chapter under another chapter's route, or an older copy
  // over the chapter being typed in.
  const routed = useRef(chapterId);
  const reads = useRef(0);
  const showing = useRef(false);
  const bookId = book?.bookId ?? '';
  const current = chapter?.chapterId === chapterId;

  useEffect(() => {
    routed.current = chapterId;
    if (!bookId || current || fetching.current === chapterId) return;
    fetching.current = chapterId;
    const mine = ++reads.current;
    const stale = () => routed.current !== chapterId || reads.current !== mine;
    // A chapter the service or the store cannot give (deleted on another machine) while another one
    // is on screen: that one stays as it stands, with its latest text, and the writer is told. Taken
    // down and opened again, it would show the text it was first read with, and a save would put
    // that over what was saved since.
    const open = chapter !== null && showing.current ? chapter : null;
    const stayOnOpen = () => {
      if (!open) return false;
      showError(t('pennoxChapterComponent.chapterNotOpened', { name: askedTitle.current || t('pennoxChapterComponent.thisChapter'), open: open.title }));
      navigate(chapterPath(bookId, open.chapterId), { replace: true });
      chapterListStale(bookId);
      return true;
    };
    void (async () => {
      try {
        let next: unknown = null;
        let mark = saveMark();
        if (chapter === null) {
          dropReadAhead();
          // Nothing open yet: the last chapter, unless the route names another one.
          const last = await getLastChapter(bookId);
          if (isChapter(last) && last.chapterId === chapterId) next = last;
          else next = await getWholeChapter(chapterId, last?.chapterContent?.version ?? kDefaultVersion, bookId);
        } else {
          // Back to a chapter whose save made on leaving still travels: read after it lands.
          const target = { chapterId, version: chapter.chapterContent.version };
          ({ next, mark } = await (takeReadAhead(target, bookId) ?? readToOpen(getWholeChapter, target, bookId)));
        }
        if (stale()) return;
        if (isChapter(next)) {
          setUnread(null);
          const read = currentChapterFrom(next, chapter?.chapterContent.version);
          const content = freshestContent({ chapterId, version: read.chapterContent.version }, mark, read.chapterContent.content);
          setChapter({ ...read, chapterContent: { ...read.chapterContent, content } });
        } else if (!stayOnOpen()) setUnread({ chapterId, message: t('pennoxChapterComponent.errorFetchChapter'), unreachable: false });
      } catch (e) {
        if (stale()) return;
        // Out of reach, the chapter is read again as soon as the service answers.
        const unreachable = serviceUnreachable();
        if (unreachable || !stayOnOpen()) setUnread({ chapterId, message: messageOf(e) || t('pennoxChapterComponent.errorFetchChapter'), unreachable });
      } finally {
        if (reads.current === mine) fetching.current = '';
      }
    })();
  }, [bookId, chapterId, current, chapter, getLastChapter, getWholeChapter, setChapter, t, attempt, navigate, showError]);

  // A read started ahead for this screen goes with it.
  useEffect(() => dropReadAhead, []);

  const failed = !current && unread?.chapterId === chapterId ? unread : null;
  const waiting = failed?.unreachable ?? false;
  // Unreachable: read again once the service answers (any request of the window), or after a while.
  useEffect(() => {
    if (!waiting) return;
    const again = () => setAttempt((n) => n + 1);
    const stop = subscribeServiceReachability(() => !serviceUnreachable() && again());
    const timer = setInterval(again, kRetryMs);
    return () => {
      stop();
      clearInterval(timer);
    };
  }, [waiting]);

  if (failed) {
    return (
      <div id="chapter-unread" role="alert" data-chapter-id={failed.chapterId} className="m-auto flex max-w-md flex-col items-center gap-3 p-8 text-center">
        <p className="font-display text-lg text-text-primary">{t('pennoxChapterComponent.errorFetchChapter')}</p>
        {/* The service's absence has its own word here: nothing of this chapter is kept to be lost. */}
        <p className="text-sm text-text-secondary">{failed.unreachable ? t('pennoxChapterComponent.chapterUnreadWaiting') : failed.message}</p>
        <button
          type="button"
          id="chapter-unread-retry"
          className="flex items-center gap-2 rounded-lg bg-primary px-4 py-2 text-sm text-white hover:bg-primary-dark"
          onClick={() => setAttempt((n) => n + 1)}
        >
          <RotateCw size={16} />
          {t('pennoxChapterComponent.chapterUnreadRetry')}
        </button>
      </div>
    );
  }
  // While the next chapter is read, the one this screen shows stays: the screen is kept, not taken
  // down and built again around the new text. A screen opened on a chapter shows no other one.
  if (current) showing.current = true;
  if (!current && !(showing.current && chapter)) return null;
  return (
    <LazyBoundary>
      <ChapterEditor />
    </LazyBoundary>
  );
}
