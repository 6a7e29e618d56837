// The footer: where the author is (book › chapter › version) and the counts of the open text.
import { ChevronRight } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useCurrentBook, useCurrentChapter, useSharedEditor } from '../../shared/bookContext';
import { useShownChapter } from '../book/shownChapter';
import { documentCounts, documentText, editorCounts, parseDocument, type Counts } from '../counts';
import { versionKey } from './versions';

const kRecountPauseMs = 300;

function useCounts(): Counts | 'error' | null {
  const { editor } = useSharedEditor();
  const { chapter } = useCurrentChapter();
  const [counts, setCounts] = useState<Counts | 'error' | null>(null);
  const content = chapter?.chapterContent.content;
  useEffect(() => {
    const recount = () => {
      try {
        if (editor) {
          const next = editorCounts(editor.state.doc);
          setCounts((was) => (was && was !== 'error' && was.words === next.words && was.paragraphs === next.paragraphs ? was : next));
        }
        else if (content !== undefined) {
          const doc = parseDocument(content);
          setCounts(documentCounts(documentText(doc), doc));
        } else setCounts(null);
      } catch {
        setCounts('error');
      }
    };
    if (!editor?.on) {
      recount();
      return;
    }
    // A version just put into the editor is counted once its page is drawn: a long chapter's
    // count would hold back its first frame.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const soon = () => {
      clearTimeout(timer);
      timer = setTimeout(recount, 0);
    };
    const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(soon) : undefined;
    if (frame === undefined) soon();
    // Done once typing pauses, not on every key (a recount reads unchanged blocks from the last one).
    const later = () => {
      clearTimeout(timer);
      timer = setTimeout(recount, kRecountPauseMs);
    };
    editor.on('update', later);
    return () => {
      if (frame !== undefined) cancelAnimationFrame(frame);
      clearTimeout(timer);
      editor.off?.('update', later);
    };
  }, [editor, content]);
  return counts;
}

export function Footer() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const { chapter } = useCurrentChapter();
  const counts = useCounts();
  const shown = useShownChapter();
  const version = chapter ? versionKey(chapter.chapterContent.version) : null;
  const crumbs = book ? [book.title, shown.title, version ? t(version) : null].filter((c): c is string => Boolean(c)) : [];
  return (
    <footer id="footer" className="flex h-8 shrink-0 items-center justify-between border-t border-gray-dark bg-dark-background px-4 text-xs text-text-secondary">
      <div id="footer-place" className="flex min-w-0 items-center gap-1">
        {book ? (
          crumbs.map((c, i) => (
            <span key={i} className="flex items-center gap-1 truncate">
              {i > 0 ? <ChevronRight size={12} className="shrink-0" /> : null}
              {c}
            </span>
          ))
        ) : (
          <span>{t('pennoxFooterBar.madeWith')} Ostrane</span>
        )}
      </div>
      {(book || chapter) && counts ? (
        <div id="footer-counts" className="flex shrink-0 items-center gap-4 whitespace-nowrap pl-4 tabular-nums">
          {counts === 'error' ? (
            <span className="text-error">{t('errors.wordCountError')}</span>
          ) : (
            <>
              <span data-count="words">{t('pennoxFooterBar.words', { count: counts.words })}</span>
              <span data-count="pages">{t('pennoxFooterBar.pages', { count: counts.pages })}</span>
              <span data-count="paragraphs">{t('pennoxFooterBar.paragraphs', { count: counts.paragraphs })}</span>
            </>
          )}
        </div>
      ) : null}
    </footer>
  );
}
