// The right bar: with a book, the column of tool buttons and the 450 px panel they open; without,
// About, the community and the feedback form.
import { BookA, BookOpenText, Castle, Globe2, Info, Languages, MapPin, MessageSquare, Sparkles, StickyNote, Users, Wand2, Repeat2, type LucideIcon } from 'lucide-react';
import { useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { appConfig } from '../../api/config';
import { useCurrentBook } from '../../shared/bookContext';
import { LazyBoundary, lazyModule } from '../../shared/lazyModule';
import { rightBarPanels, type RightBarPanelId } from '../rightBarPanels';
import { kNarrowPanelWidth, kPanelWidth, panelLayout } from './panelRules';
import { useSidePanel } from './sidePanel';


const AboutDialog = lazyModule(() => import('../dialogs/AboutDialog'), 'AboutDialog');
const FeedbackDialog = lazyModule(() => import('../dialogs/FeedbackDialog'), 'FeedbackDialog');

export const kCommunityUrl = `${appConfig.baseUrl}community`;

type PanelKey = 'lumora' | 'worlds' | 'locations' | 'characters' | 'spells' | 'dictionary' | 'synonyms' | 'conjugation' | 'encyclopedia' | 'notes';

const kPanelLook: Record<RightBarPanelId, { icon: LucideIcon; key: PanelKey }> = {
  assistant: { icon: Sparkles, key: 'lumora' },
  worlds: { icon: Globe2, key: 'worlds' },
  locations: { icon: MapPin, key: 'locations' },
  characters: { icon: Users, key: 'characters' },
  spells: { icon: Wand2, key: 'spells' },
  dictionary: { icon: BookA, key: 'dictionary' },
  synonyms: { icon: Repeat2, key: 'synonyms' },
  conjugation: { icon: Languages, key: 'conjugation' },
  encyclopedia: { icon: BookOpenText, key: 'encyclopedia' },
  notes: { icon: StickyNote, key: 'notes' },
};

const columnButton = (active: boolean) =>
  `flex h-10 w-10 items-center justify-center rounded-xl ${active ? 'bg-primary text-white' : 'text-text-secondary hover:bg-secondary hover:text-text-primary'}`;

/** The row's width and the width of what else it holds than the screen and this panel. */
function usePanelLayout(open: boolean) {
  const aside = useRef<HTMLElement>(null);
  const nav = useRef<HTMLElement>(null);
  const [layout, setLayout] = useState({ overlay: false, width: kPanelWidth });
  useLayoutEffect(() => {
    const row = aside.current?.parentElement;
    if (!open || !row) return;
    const left = document.getElementById('left-bar');
    const measure = () => {
      const leftWidth = left?.getBoundingClientRect().width ?? 0;
      const bars = leftWidth + (nav.current?.getBoundingClientRect().width ?? 0);
      // The left bar folded whole: nothing else can give way, so the panel narrows further.
      const next = panelLayout(row.getBoundingClientRect().width, bars, left && leftWidth === 0 ? kNarrowPanelWidth : undefined);
      setLayout((l) => (l.overlay === next.overlay && l.width === next.width ? l : next));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(row);
    if (left) observer.observe(left);
    return () => observer.disconnect();
  }, [open]);
  return { aside, nav, layout };
}

export function RightBar() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const { setPanel, shown, open: openPanel } = useSidePanel();
  const [dialog, setDialog] = useState<'about' | 'feedback' | null>(null);
  const Panel = openPanel ? rightBarPanels[openPanel] : null;
  const { aside, nav, layout } = usePanelLayout(Panel !== null);

  return (
    <aside ref={aside} id="right-bar" className="relative flex shrink-0 border-l border-gray-dark bg-dark-background">
      {Panel ? (
        <div
          id="right-panel"
          data-panel={openPanel}
          data-overlay={layout.overlay ? 'true' : undefined}
          style={{ width: layout.width }}
          className={`overflow-hidden border-r border-gray-dark ${layout.overlay ? 'absolute inset-y-0 right-full z-20 border-l bg-dark-background shadow-2xl' : ''}`}
        >
          <LazyBoundary>
            <Panel />
          </LazyBoundary>
        </div>
      ) : null}
      <nav ref={nav} data-guide={book ? 'tools' : undefined} className="flex w-14 flex-col items-center gap-2 py-3">
        {book ? (
          shown.map((id) => {
            const { icon: Icon, key } = kPanelLook[id];
            return (
              <button
                key={id}
                type="button"
                id={`panel-button-${id}`}
                title={`${t(`composerRightBar.editorComponents.${key}.title`)} — ${t(`composerRightBar.editorComponents.${key}.description`)}`}
                aria-pressed={openPanel === id}
                className={columnButton(openPanel === id)}
                onClick={() => setPanel(openPanel === id ? null : id)}
              >
                <Icon size={20} />
              </button>
            );
          })
        ) : (
          <>
            <button type="button" id="open-about" title={t('composerRightBar.homeComponents.about.title')} className={columnButton(dialog === 'about')} onClick={() => setDialog('about')}>
              <Info size={20} />
            </button>
            <a id="community-link" href={kCommunityUrl} target="_blank" rel="noreferrer" title={t('composerRightBar.homeComponents.discord.title')} className={columnButton(false)}>
              <Castle size={20} />
            </a>
            <button type="button" id="open-feedback" title={t('feedback.title')} className={columnButton(dialog === 'feedback')} onClick={() => setDialog('feedback')}>
              <MessageSquare size={20} />
            </button>
          </>
        )}
      </nav>
      <LazyBoundary>
        {dialog === 'about' ? <AboutDialog onClose={() => setDialog(null)} /> : null}
        {dialog === 'feedback' ? <FeedbackDialog onClose={() => setDialog(null)} /> : null}
      </LazyBoundary>
    </aside>
  );
}
