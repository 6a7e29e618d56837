// The left bar: with a book open, its tools (the structure: the chapter list).
import { ListTree } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useCurrentBook } from '../../shared/bookContext';
import { useEditorPanel } from '../../shared/editorPanel';
import { LazyBoundary, lazyModule } from '../../shared/lazyModule';
import { kBarNav, kListWidth, leftBarFolds, listFolds } from './panelRules';
import { useSidePanel, useWindowWidth } from './sidePanel';

const ChapterList = lazyModule(() => import('../chapters/ChapterList'), 'ChapterList');

export function LeftBar() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const bookId = book?.bookId ?? null;
  const [open, setOpen] = useState(true);
  // Each book opens with its structure shown; leaving the book closes it.
  useEffect(() => setOpen(bookId !== null), [bookId]);
  const { open: panel, setPanel } = useSidePanel();
  const width = useWindowWidth();
  // Folded, not closed (it keeps its state): it comes back with the panel's closing.
  const closeEditorPanel = useEditorPanel();
  const besidePanel = panel !== null || closeEditorPanel !== null;
  const folded = open && besidePanel && listFolds(width);
  const shown = open && !folded;
  if (!book) return null;
  return (
    <aside id="left-bar" hidden={besidePanel && leftBarFolds(width)} className="flex shrink-0 border-r border-gray-dark bg-dark-background">
      <nav className="flex shrink-0 flex-col items-center gap-2 py-3" style={{ width: kBarNav }}>
        <button
          type="button"
          id="tool-structure"
          title={`${t('pennoxLeftBar.editorComponents.structure.title')} — ${t('pennoxLeftBar.editorComponents.structure.description')}`}
          aria-pressed={shown}
          data-folded={folded ? 'true' : undefined}
          className={`flex h-10 w-10 items-center justify-center rounded-xl ${shown ? 'bg-primary text-white' : 'text-text-secondary hover:bg-secondary hover:text-text-primary'}`}
          // Asked for while folded: the list comes back in the panel's place.
          onClick={() => {
            if (!folded) return setOpen(!open);
            setPanel(null);
            closeEditorPanel?.();
          }}
        >
          <ListTree size={20} />
        </button>
      </nav>
      {open ? (
        <div id="chapter-column" hidden={folded} className="border-l border-gray-dark" style={{ width: kListWidth }}>
          <LazyBoundary>
            <ChapterList />
          </LazyBoundary>
        </div>
      ) : null}
    </aside>
  );
}
