// @vitest-environment jsdom
// Each screen drawn in one language must show none of the other language's own texts: a literal
// left in a component, or a text kept outside the table, shows here as the other language.
import { act, useEffect, type ReactElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { resetPlatformCache } from '../api/client';
import { rightBarPanels } from './rightBarPanels';
import { ExportPanel } from '../assistant/ExportPanel';
import { GhostwriterPanel } from '../assistant/GhostwriterPanel';
import { RefinePanel } from '../assistant/RefinePanel';
import { SmartConjugator, SmartDictionary, SmartSynonyms } from '../assistant/SmartTools';
import { AddWorkDialog } from '../home/AddWorkDialog';
import { DeleteBookDialog } from '../home/DeleteBookDialog';
import { HomeScreen } from '../home/HomeScreen';
import { OfflineModeProvider } from '../session/OfflineMode';
import { SessionContext } from '../session/SessionContext';
import { BookSettingsDialog } from '../settings/BookSettingsDialog';
import { bookSettingsPanels, seriesSettingsPanels } from '../settings/panels';
import { SeriesSettingsDialog } from '../settings/SeriesSettingsDialog';
import { SettingsFrameProvider, type SettingsOwner } from '../settings/settingsFrame';
import { ConfirmDialog as SettingsConfirmDialog } from '../settings/ui';
import { AlertProvider } from '../shared/alerts';
import { BookProvider, useBookSettingsPanel, useCurrentBook, useCurrentChapter, type CurrentBook } from '../shared/bookContext';
import { ConfirmDialog } from '../shared/ConfirmDialog';
import { LazyBoundary } from '../shared/lazyModule';
import { SyncProvider } from '../sync/SyncContext';
import { MirrorQueueProvider } from '../sync/mirrorQueue';
import { installFakeBridge, jsonAnswer, removeFakeBridge } from '../test/fakeBridge';
import i18n, { setLanguage } from '../i18n';
import en from '../i18n/locales/en';
import fr from '../i18n/locales/fr';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Tree = { [k: string]: string | Tree };
const flatten = (tree: Tree): string[] => Object.values(tree).flatMap((v) => (typeof v === 'string' ? [v] : flatten(v)));
const squeeze = (s: string) => s.replace(/\s+/g, ' ').trim();

// A table's own texts: those the other table does not hold too, long enough to say something (a
// bare word such as "Introduction" or "Notes" may be either language). A text with values to fill
// in is matched with any value in their place.
function ownTexts(own: Tree, other: Tree): { text: string; pattern: RegExp }[] {
  const shared = new Set(flatten(other).map(squeeze));
  const texts = new Set(flatten(own).map(squeeze).filter((s) => !shared.has(s)));
  return [...texts]
    .filter((s) => s.replace(/\{\{[^}]*\}\}/g, '').trim().split(' ').length >= 2 && s.length >= 8)
    .map((text) => {
      const parts = text.split(/\{\{[^}]*\}\}/).map((p) => p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
      return { text, pattern: new RegExp(`(^|[^\\p{L}])${parts.join('.+?')}($|[^\\p{L}])`, 'u') };
    });
}

/** Every text a reader or a screen reader meets in `root`: text, titles, labels, placeholders, options. */
function shownTexts(root: Element): string[] {
  const out: string[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (parent && ['SCRIPT', 'STYLE'].includes(parent.tagName)) continue;
    if (node.textContent?.trim()) out.push(node.textContent);
  }
  for (const el of root.querySelectorAll('*')) {
    for (const attr of ['title', 'aria-label', 'placeholder', 'alt', 'aria-description']) {
      const value = el.getAttribute(attr);
      if (value?.trim()) out.push(value);
    }
    if (el instanceof HTMLOptionElement || el instanceof HTMLElement) {
      // A block's whole text, for a sentence split over several elements.
      if (el.children.length > 0 && el.children.length < 8 && el.textContent?.trim()) out.push(el.textContent);
    }
    if (el instanceof HTMLInputElement && ['button', 'submit'].includes(el.type) && el.value) out.push(el.value);
  }
  return out.map(squeeze);
}

const book: CurrentBook = {
  bookId: 'b1', title: 'Livre', subTitle: '', summary: '', serie: 0, seriesId: null, publicationDate: '', desiredWordCount: 0,
  totalWordCount: 0, coverImage: '', localBook: false, lumoraEnabled: true,
  tools: { characters: true, worlds: true, locations: true, spells: true, notes: true },
};
const chapter = { chapterId: 'c1', title: 'Chapitre', chapterOrder: 1, chapterContent: { version: 2, content: '', wordsCount: 0 } };

/** The open book and chapter, and the book settings on `panel` when one is named. */
function OpenBook({ panel = '', children }: { panel?: string; children: ReactElement }) {
  const { setBook } = useCurrentBook();
  const { setChapter } = useCurrentChapter();
  const { setPanel } = useBookSettingsPanel();
  useEffect(() => {
    setBook(book);
    setChapter(chapter);
    if (panel) setPanel(panel);
  }, [setBook, setChapter, setPanel, panel]);
  return children;
}

const noop = () => {};
const inFrame = (owner: SettingsOwner, element: ReactElement) => (
  <SettingsFrameProvider owner={owner} setSave={noop}>
    {element}
  </SettingsFrameProvider>
);
const bookOwner: SettingsOwner = { kind: 'book', bookId: 'b1' };
const seriesOwner: SettingsOwner = { kind: 'series', seriesId: 's1' };
const Right = (id: keyof typeof rightBarPanels) => {
  const Panel = rightBarPanels[id];
  return <Panel />;
};

const kCases: [string, ReactElement][] = [
  ['ghostwriter', <GhostwriterPanel />],
  ['refine', <RefinePanel />],
  ['smart dictionary', <SmartDictionary />],
  ['smart synonyms', <SmartSynonyms />],
  ['smart conjugator', <SmartConjugator />],
  ['export panel', <ExportPanel />],
  ...(Object.keys(rightBarPanels) as (keyof typeof rightBarPanels)[]).map((id): [string, ReactElement] => [`right bar: ${id}`, Right(id)]),
  ...bookSettingsPanels.map(({ id, component: Panel }): [string, ReactElement] => [`book settings: ${id}`, inFrame(bookOwner, <Panel />)]),
  ...seriesSettingsPanels.map(({ id, component: Panel }): [string, ReactElement] => [`series settings: ${id}`, inFrame(seriesOwner, <Panel />)]),
  ['book settings dialog', <BookSettingsDialog />],
  ['series settings dialog', <SeriesSettingsDialog seriesId="s1" name="Saga" onClose={noop} />],
  ['home screen', <HomeScreen />],
  ['add-work dialog', <AddWorkDialog onClose={noop} onShortStory={noop} />],
  ...(['local', 'server', 'both'] as const).map((sides): [string, ReactElement] => [
    `delete-book dialog (${sides})`,
    <DeleteBookDialog title="Livre" sides={sides} onConfirm={async () => {}} onClose={noop} />,
  ]),
  ['confirmation dialog', <ConfirmDialog id="confirm" title="T" onConfirm={noop} onCancel={noop}>…</ConfirmDialog>],
  ['settings confirmation dialog', <SettingsConfirmDialog title="T" message="…" onConfirm={noop} onCancel={noop} />],
];

const page = (element: ReactElement) => (
  <MemoryRouter>
    <AlertProvider>
      <OfflineModeProvider>
        <SessionContext.Provider value={{ session: { isConnected: true, accessToken: 't', user: null }, setSession: noop }}>
          <MirrorQueueProvider invoke={async () => true}>
            <SyncProvider>
              <BookProvider>
                <OpenBook panel={element.type === BookSettingsDialog ? 'basic-information' : ''}>
                  <LazyBoundary>{element}</LazyBoundary>
                </OpenBook>
              </BookProvider>
            </SyncProvider>
          </MirrorQueueProvider>
        </SessionContext.Provider>
      </OfflineModeProvider>
    </AlertProvider>
  </MemoryRouter>
);

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  resetPlatformCache();
  const fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_platform' ? 'linux' : cmd === 'offline_mode_get' ? { hasPin: false } : null));
  fake.http.fetch.mockImplementation(async () => jsonAnswer(null));
  return () => removeFakeBridge();
});

async function shown(element: ReactElement): Promise<string[]> {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root.render(page(element)));
  // A panel's module loads the first time it is drawn: wait for it (bounded), then let it settle.
  const deadline = Date.now() + 10_000;
  while (!host.textContent?.trim() && Date.now() < deadline) await act(async () => new Promise((r) => setTimeout(r, 5)));
  for (let i = 0; i < 10; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  // Dialogs may draw over the frame, outside the host.
  const texts = shownTexts(document.body);
  await act(async () => root.unmount());
  host.remove();
  return texts;
}

describe.each([
  { lang: 'en', other: 'fr', own: ownTexts(fr as Tree, en as Tree) },
  { lang: 'fr', other: 'en', own: ownTexts(en as Tree, fr as Tree) },
])('drawn in $lang', ({ lang, other, own }) => {
  beforeAll(async () => {
    await setLanguage(lang);
  });
  afterAll(async () => {
    await setLanguage('fr');
  });

  it.each(kCases)(`%s shows no ${other} text of the table`, async (_name, element) => {
    expect(i18n.language).toBe(lang);
    const texts = await shown(element);
    expect(texts.length).toBeGreaterThan(0);
    const found = [...new Set(own.filter(({ pattern }) => texts.some((t) => pattern.test(t))).map(({ text }) => text))];
    expect(found).toEqual([]);
  }, 20_000);
});
