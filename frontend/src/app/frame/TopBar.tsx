// The top bar: the mark and name; with a book, its settings, home, the book and version selectors
// and its title; the offline, theme and language switches and the user menu.
import { ChevronDown, Home, Moon, Settings, Sun } from 'lucide-react';
import { useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useChapterData } from '../../data/chapters';
import { freshestContent, kReadAfterSaveMs, leaveOpenVersion, saveMark, savesAnswered } from '../../editor/saveState';
import { OfflineToggle } from '../../session/OfflineToggle';
import { useSyncLists } from '../../sync/SyncContext';
import { messageOf, useAlerts } from '../../shared/alerts';
import { useCurrentBook, useCurrentChapter, useFrameSetters } from '../../shared/bookContext';
import { currentChapterFrom, isChapter } from '../book/chapterState';
import { usePreferences } from '../../shared/preferences';
import { UserMenu } from './UserMenu';
import { offeredVersions } from './versions';

/** The panel the book settings button opens. */
export const kFirstSettingsPanel = 'basic-information';

const iconButton = 'flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-text-secondary hover:bg-secondary hover:text-text-primary';

const select = 'h-9 max-w-48 rounded-lg border border-gray-dark bg-tertiary px-2 text-sm text-text-primary';

export function TopBar() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { book } = useCurrentBook();
  const { chapter, setChapter } = useCurrentChapter();
  const { setPanel } = useFrameSetters();
  const { serverSyncedBooks, serverOnlyBooks, localOnlyBooks } = useSyncLists();
  const { getWholeChapter } = useChapterData();
  const { showError } = useAlerts();
  const { theme, setTheme, lang, setLang } = usePreferences();

  const books = useMemo(() => {
    const seen = new Set<string>();
    return [...serverSyncedBooks, ...serverOnlyBooks, ...localOnlyBooks].filter((b) => (seen.has(b.id) ? false : (seen.add(b.id), true)));
  }, [serverSyncedBooks, serverOnlyBooks, localOnlyBooks]);

  // The last version chosen wins: an earlier choice answered later is dropped.
  const choice = useRef(0);
  const chooseVersion = async (version: number) => {
    if (!book || !chapter) return;
    const mine = ++choice.current;
    const target = { chapterId: chapter.chapterId, version };
    // The version left starts its save now, before anything is read: a read of it made before
    // that save lands would bring back the older text.
    leaveOpenVersion();
    try {
      await savesAnswered(target, kReadAfterSaveMs);
      const mark = saveMark();
      const answer = await getWholeChapter(chapter.chapterId, version, book.bookId);
      if (mine !== choice.current) return;
      if (isChapter(answer)) {
        const next = currentChapterFrom(answer, version);
        const content = freshestContent(target, mark, next.chapterContent.content);
        setChapter({ ...next, chapterContent: { ...next.chapterContent, content } });
      } else showError(t('controllerBar.chapterNotFound'));
    } catch (e) {
      showError(messageOf(e) || t('controllerBar.chapterNotFound'));
    }
  };

  return (
    <header id="top-bar" data-book-id={book?.bookId ?? ''} className="relative flex h-14 shrink-0 items-center gap-2 border-b border-gray-dark bg-dark-background px-2 min-[900px]:gap-3 min-[900px]:px-4">
      <div className="flex shrink-0 items-center gap-2">
        <img src="/ostrane-logo-ico-only.png" alt={t('pennoxTopBar.logoAlt')} className="h-8 w-8" />
        {/* Where the window is narrow the mark alone leaves the title and the switches their room. */}
        <span className="hidden font-display text-xl min-[1100px]:inline">{t('pennoxTopBar.pennox')}</span>
      </div>
      {book ? (
        <>
          <button type="button" id="open-book-settings" title={t('controllerBar.bookSettings')} className={iconButton} onClick={() => setPanel(kFirstSettingsPanel)}>
            <Settings size={18} />
          </button>
          <button type="button" id="go-home" title={t('bookList.library')} className={iconButton} onClick={() => navigate('/')}>
            <Home size={18} />
          </button>
        </>
      ) : null}
      {/* A select clips its text without an ellipsis: the title shown is a text of its own, the
          select lies over it, and both give way to the book's title down to a readable part. */}
      <div className="relative flex h-9 min-w-24 max-w-48 shrink items-center rounded-lg border border-gray-dark bg-tertiary text-sm text-text-primary focus-within:ring-2 focus-within:ring-primary">
        <span id="book-selector-shown" aria-hidden="true" className="truncate pl-2 pr-7">
          {book?.title ?? t('controllerBar.selectBook')}
        </span>
        <ChevronDown size={16} aria-hidden="true" className="pointer-events-none absolute right-2 text-text-secondary" />
        <select
          id="book-selector"
          aria-label={t('controllerBar.selectBook')}
          // The shown text is cut short: the tooltip holds the title whole.
          title={book?.title ?? t('controllerBar.selectBook')}
          className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
          value={book?.bookId ?? ''}
          onChange={(e) => e.target.value && navigate(`/book/${e.target.value}`)}
        >
          <option value="">{t('controllerBar.selectBook')}</option>
          {books.map((b) => (
            <option key={b.id} value={b.id}>
              {b.title}
            </option>
          ))}
        </select>
      </div>
      {book && chapter ? (
        <select id="version-selector" aria-label={t('a11y.chapterVersion')} className={`${select} shrink-0`} value={chapter.chapterContent.version} onChange={(e) => void chooseVersion(Number(e.target.value))}>
          {offeredVersions(book.lumoraEnabled).map((v) => (
            <option key={v.version} value={v.version}>
              {t(v.key)}
            </option>
          ))}
        </select>
      ) : null}
      {/* The title takes the room the controls leave and shortens with an ellipsis; its tooltip holds it whole.
          Below 900 px (a large text scale) the bar tightens so that the account button stays in the window. */}
      <div id="top-bar-heading" className="flex min-w-20 flex-1 flex-col items-center leading-tight min-[900px]:min-w-32">
        {book ? (
          <>
            {/* The book screen's one first-level heading. */}
            <h1 id="top-bar-title" title={book.title} className="max-w-full truncate font-display text-lg">
              {book.title}
            </h1>
            {book.subTitle ? (
              <span id="top-bar-subtitle" title={book.subTitle} className="max-w-full truncate text-xs text-text-secondary">
                {book.subTitle}
              </span>
            ) : null}
          </>
        ) : null}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <OfflineToggle />
        <button
          type="button"
          id="theme-switch"
          title={t(theme === 'dark' ? 'controllerBar.switchToLightTheme' : 'controllerBar.switchToDarkTheme')}
          className={iconButton}
          onClick={() => setTheme(theme === 'dark' ? 'light' : 'dark')}
        >
          {theme === 'dark' ? <Sun size={18} /> : <Moon size={18} />}
        </button>
        <button
          type="button"
          id="lang-switch"
          aria-label={t(lang === 'fr' ? 'controllerBar.switchToEnglish' : 'controllerBar.switchToFrench')}
          title={t(lang === 'fr' ? 'controllerBar.switchToEnglish' : 'controllerBar.switchToFrench')}
          className={`${iconButton} text-sm font-semibold`}
          onClick={() => setLang(lang === 'fr' ? 'en' : 'fr')}
        >
          {lang === 'fr' ? 'EN' : 'FR'}
        </button>
        <UserMenu />
      </div>
    </header>
  );
}
