// The frame's shared screen state: the open book, the open chapter, the shared editor and the book
// settings panel to open. Held for the life of the main window; a reload resets it. The
// composition provides it, the features read and change it.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import type { ServiceBook } from '../api/service/types';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';

export interface BookTools {
  characters: boolean;
  worlds: boolean;
  locations: boolean;
  spells: boolean;
  notes: boolean;
}

export interface CurrentBook {
  bookId: string;
  title: string;
  subTitle: string;
  summary: string;
  serie: number;
  seriesId: string | null;
  publicationDate: string;
  desiredWordCount: number;
  totalWordCount: number;
  /** A "data:image/jpeg;base64," URL, or "" without a cover. */
  coverImage: string;
  /** Kept only on this machine (its operations go to the local store even online). */
  localBook: boolean;
  /** The book's assistant switch; absent counts as on. */
  lumoraEnabled?: boolean;
  tools: BookTools;
}

export interface CurrentChapter {
  chapterId: string;
  title: string;
  chapterOrder: number;
  /**
   * `unsaved`: the version's text typed and not saved yet, kept on this computer (document text);
   * `keptCopy`: the conflict copy holding the stored text that draft was not typed on.
   */
  chapterContent: { version: number; content: string; wordsCount: number; unsaved?: string; keptCopy?: string };
}

/** What the frame needs of the editor; fe-editor's TipTap `Editor` has both. */
export interface SharedEditor {
  getText(): string;
  getJSON(): unknown;
  /** The document itself: the footer counts it without making its text. */
  readonly state: { readonly doc: ProseMirrorNode };
  /** TipTap's event hooks: the footer recounts on "update". */
  on?(event: 'update', handler: () => void): unknown;
  off?(event: 'update', handler: () => void): unknown;
}

type Setter<T> = (value: T | ((previous: T) => T)) => void;

export const kAllToolsOff: BookTools = { characters: false, worlds: false, locations: false, spells: false, notes: false };
const kCoverPrefix = 'data:image/jpeg;base64,';

/** The current book from a book record of either side (the local store's has no assistant switch). */
export function currentBookFrom(props: ServiceBook, localBook: boolean): CurrentBook {
  const cover = props.coverImage ?? '';
  return {
    bookId: props.bookId,
    title: props.title ?? '',
    subTitle: props.subTitle ?? '',
    summary: props.summary ?? '',
    serie: props.serie ?? 0,
    seriesId: props.seriesId ?? null,
    publicationDate: props.publicationDate ?? '',
    desiredWordCount: props.desiredWordCount ?? 0,
    totalWordCount: props.totalWordCount ?? 0,
    coverImage: cover === '' || cover.startsWith('data:') ? cover : kCoverPrefix + cover,
    localBook,
    lumoraEnabled: props.lumoraEnabled !== false,
    tools: { ...kAllToolsOff, ...(props.tools ?? {}) },
  };
}

interface FrameSetters {
  setBook: Setter<CurrentBook | null>;
  setChapter: Setter<CurrentChapter | null>;
  setEditor: (editor: SharedEditor | null) => void;
  setPanel: (id: string) => void;
  setAsked: (asked: AskedChapter | null) => void;
}

/** The chapter a writer moved to, named while it is being read (or could not be). */
export interface AskedChapter {
  chapterId: string;
  title: string;
}

const noop = () => {};
// One context per piece, and the setters apart (they never change): a screen is drawn again only
// when what it reads changes, not whenever another piece does (a version opened redraws neither
// the frame nor the side bars).
const SettersContext = createContext<FrameSetters>({ setBook: noop, setChapter: noop, setEditor: noop, setPanel: noop, setAsked: noop });
const BookContext = createContext<CurrentBook | null>(null);
const ChapterContext = createContext<CurrentChapter | null>(null);
const EditorContext = createContext<SharedEditor | null>(null);
const PanelContext = createContext('');
const AskedContext = createContext<AskedChapter | null>(null);

export function BookProvider({ children }: { children: ReactNode }) {
  const [book, setBook] = useState<CurrentBook | null>(null);
  const [chapter, setChapter] = useState<CurrentChapter | null>(null);
  const [editor, setEditorState] = useState<SharedEditor | null>(null);
  const [panel, setPanel] = useState('');
  const [asked, setAsked] = useState<AskedChapter | null>(null);
  const setters = useMemo<FrameSetters>(
    () => ({
      setBook,
      setChapter,
      // An editor is a function-bearing object: never let React take it for an updater.
      setEditor: (e) => setEditorState(() => e),
      setPanel,
      setAsked,
    }),
    [],
  );
  return (
    <SettersContext.Provider value={setters}>
      <BookContext.Provider value={book}>
        <ChapterContext.Provider value={chapter}>
          <EditorContext.Provider value={editor}>
            <PanelContext.Provider value={panel}>
              <AskedContext.Provider value={asked}>{children}</AskedContext.Provider>
            </PanelContext.Provider>
          </EditorContext.Provider>
        </ChapterContext.Provider>
      </BookContext.Provider>
    </SettersContext.Provider>
  );
}

export function useCurrentBook(): { book: CurrentBook | null; setBook: Setter<CurrentBook | null> } {
  return { book: useContext(BookContext), setBook: useContext(SettersContext).setBook };
}

export function useCurrentChapter(): { chapter: CurrentChapter | null; setChapter: Setter<CurrentChapter | null> } {
  return { chapter: useContext(ChapterContext), setChapter: useContext(SettersContext).setChapter };
}

/** The setters alone, for what changes the open book or chapter without showing them. */
export function useFrameSetters(): FrameSetters {
  return useContext(SettersContext);
}

export function useSharedEditor(): { editor: SharedEditor | null; setEditor: (editor: SharedEditor | null) => void } {
  return { editor: useContext(EditorContext), setEditor: useContext(SettersContext).setEditor };
}

/** The book settings panel to open; '' = the dialog is closed. */
export function useBookSettingsPanel(): { panel: string; setPanel: (id: string) => void } {
  return { panel: useContext(PanelContext), setPanel: useContext(SettersContext).setPanel };
}

/** The chapter moved to by its title, until it is the current chapter. */
export function useAskedChapter(): { asked: AskedChapter | null; setAsked: (asked: AskedChapter | null) => void } {
  return { asked: useContext(AskedContext), setAsked: useContext(SettersContext).setAsked };
}
