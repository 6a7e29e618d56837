// The left bar: with a book open, its tools (the structure: the chapter list).
import { ListTree } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useCurrentBook } from '../../shared/bookContext';
import { LazyBoundary, lazyModule } from '../../shared/lazyModule';

const ChapterList = lazyModule(() => import('../chapters/ChapterList'), 'ChapterList');

export function LeftBar() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const bookId = book?.bookId ?? null;
  const [open, setOpen] = useState(true);
  // Each book opens with its structure shown; leaving the book closes it.
  useEffect(() => setOpen(bookId !== null), [bookId]);
  if (!book) return null;
  return (
    <aside id="left-bar" className="flex shrink-0 border-r border-gray-dark bg-dark-background">
      <nav className="flex w-14 flex-col items-center gap-2 py-3">
        <button
          type="button"
          id="tool-structure"
          title={`${t('pennoxLeftBar.editorComponents.structure.title')} — ${t('pennoxLeftBar.editorComponents.structure.description')}`}
          aria-pressed={open}
          className={`flex h-10 w-10 items-center justify-center rounded-xl ${open ? 'bg-primary text-white' : 'text-text-secondary hover:bg-secondary hover:text-text-primary'}`}
          onClick={() => setOpen(!open)}
        >
          <ListTree size={20} />
        </button>
      </nav>
      {open ? (
        <div className="w-72 border-l border-gray-dark">
          <LazyBoundary>
            <ChapterList />
          </LazyBoundary>
        </div>
      ) : null}
    </aside>
  );
}
