// Which side panel of the right bar is open, shared with the left bar: where the chapter list, a
// panel and a readable column do not all fit, the list folds away while the panel is open.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useOfflineMode } from '../../session/OfflineMode';
import { useCurrentBook } from '../../shared/bookContext';
import type { RightBarPanelId } from '../rightBarPanels';
import { visiblePanels } from './panelRules';

interface SidePanel {
  panel: RightBarPanelId | null;
  setPanel: (panel: RightBarPanelId | null) => void;
}

const SidePanelContext = createContext<SidePanel>({ panel: null, setPanel: () => {} });

export function SidePanelProvider({ children }: { children: ReactNode }) {
  const { book } = useCurrentBook();
  const [panel, setPanel] = useState<RightBarPanelId | null>(null);
  const bookId = book?.bookId ?? null;
  // The panel closes when the book is left.
  useEffect(() => setPanel(null), [bookId]);
  const value = useMemo(() => ({ panel, setPanel }), [panel]);
  return <SidePanelContext.Provider value={value}>{children}</SidePanelContext.Provider>;
}

/** The buttons the right bar shows and the panel open among them (one whose button went away is closed). */
export function useSidePanel(): SidePanel & { shown: RightBarPanelId[]; open: RightBarPanelId | null } {
  const { panel, setPanel } = useContext(SidePanelContext);
  const { book } = useCurrentBook();
  const { offlineMode } = useOfflineMode();
  const shown = book ? visiblePanels(book, offlineMode.isOffline) : [];
  return { panel, setPanel, shown, open: panel && shown.includes(panel) ? panel : null };
}

/** The window's width, kept as it changes. */
export function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const measure = () => setWidth(window.innerWidth);
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, []);
  return width;
}
