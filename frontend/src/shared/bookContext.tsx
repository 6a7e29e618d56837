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
  /** Read from the local store: opened offline, or a book kept only on this machine. */
  localBook: boolean;
  /** The book's assistant switch; absent counts as on. */
  lumoraEnabled?: boolean;
  tools: BookTools;
}

export interface CurrentChapter {
  chapterId: string;
  title: string;
  chapterOrder: number;
  /** `unsaved`: the version's text typed and not saved yet, kept on this computer (document text). */
  chapterContent: { version: number; content: string; wordsCount: number; unsaved?: string };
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

interface FrameState {
  book: CurrentBook | null;
  setBook: Setter<CurrentBook | null>;
  chapter: CurrentChapter | null;
  setChapter: Setter<CurrentChapter | null>;
  editor: SharedEditor | null;
  setEditor: (editor: SharedEditor | null) => void;
  panel: string;
  setPanel: (id: string) => void;
  asked: AskedChapter | null;
  setAsked: (asked: AskedChapter | null) => void;
}

/** The chapter a writer moved to, named while it is being read (or could not be). */
export interface AskedChapter {
  chapterId: string;
  title: string;
}

const noop = () => {};
const FrameContext = createContext<FrameState>({
  book: null,
  setBook: noop,
  chapter: null,
  setChapter: noop,
  editor: null,
  setEditor: noop,
  panel: '',
  setPanel: noop,
  asked: null,
  setAsked: noop,
});

export function BookProvider({ children }: { children: ReactNode }) {
  const [book, setBook] = useState<CurrentBook | null>(null);
  const [chapter, setChapter] = useState<CurrentChapter | null>(null);
  const [editor, setEditorState] = useState<SharedEditor | null>(null);
  const [panel, setPanel] = useState('');
  const [asked, setAsked] = useState<AskedChapter | null>(null);
  const value = useMemo<FrameState>(
    () => ({
      book,
      setBook,
      chapter,
      setChapter,
      editor,
      // An editor is a function-bearing object: never let React take it for an updater.
      setEditor: (e) => setEditorState(() => e),
      panel,
      setPanel,
      asked,
      setAsked,
    }),
    [book, chapter, editor, panel, asked],
  );
  return <FrameContext.Provider value={value}>{children}</FrameContext.Provider>;
}

export function useCurrentBook(): { book: CurrentBook | null; setBook: Setter<CurrentBook | null> } {
  const { book, setBook } = useContext(FrameContext);
  return { book, setBook };
}

export function useCurrentChapter(): { chapter: CurrentChapter | null; setChapter: Setter<CurrentChapter | null> } {
  const { chapter, setChapter } = useContext(FrameContext);
  return { chapter, setChapter };
}

export function useSharedEditor(): { editor: SharedEditor | null; setEditor: (editor: SharedEditor | null) => void } {
  const { editor, setEditor } = useContext(FrameContext);
  return { editor, setEditor };
}

/** The book settings panel to open; '' = the dialog is closed. */
export function useBookSettingsPanel(): { panel: string; setPanel: (id: string) => void } {
  const { panel, setPanel } = useContext(FrameContext);
  return { panel, setPanel };
}

/** The chapter moved to by its title, until it is the current chapter. */
export function useAskedChapter(): { asked: AskedChapter | null; setAsked: (asked: AskedChapter | null) => void } {
  const { asked, setAsked } = useContext(FrameContext);
  return { asked, setAsked };
}
