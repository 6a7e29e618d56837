// @vitest-environment jsdom
import { act, useEffect, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AlertProvider } from '../shared/alerts';
import { BookProvider, useCurrentBook, useCurrentChapter, type CurrentBook, type CurrentChapter } from '../shared/bookContext';
import { SessionContext } from '../session/SessionContext';
import { kDraftPauseMs } from '../data/chapterDrafts';
import { ChapterEditor, kNotSavedAfterMs } from './ChapterEditor';
import { leaveOpenVersion } from './saveState';
import { chapterEditor } from './sharedEditor';
import { doc, para } from './testing/fixtures';

const data = {
  saveChapterContent: vi.fn(async (_save: unknown): Promise<boolean> => true),
  getCompanion: vi.fn(async (): Promise<{ version: number; content: string; wordsCount: number } | null> => ({ version: 2, content: '', wordsCount: 0 })),
  checkText: vi.fn(async () => ({ grammarErrors: [], spellingErrors: [] })),
};
vi.mock('../data/chapterContent', () => ({ useChapterContentData: () => data }));
// The drafts on this computer: the real keeper over a store in memory that can refuse.
const drafts = vi.hoisted(() => ({ stored: new Map<string, string>(), refuse: false }));
vi.mock('../data/chapterDrafts', async (actual) => {
  const real = await actual<typeof import('../data/chapterDrafts')>();
  const key = (t: { chapterId: string; version: number }) => `${t.chapterId}/${t.version}`;
  const store = {
    keep: async (t: { chapterId: string; version: number }, d: unknown) => !drafts.refuse && (drafts.stored.set(key(t), JSON.stringify(d)), true),
    read: async (t: { chapterId: string; version: number }) => drafts.stored.get(key(t)) ?? null,
    drop: async (t: { chapterId: string; version: number }) => (drafts.stored.delete(key(t)), true),
  };
  return { ...real, chapterDrafts: new real.DraftKeeper(store) };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const book: CurrentBook = {
  bookId: 'b1', title: 'Livre', subTitle: '', summary: '', serie: 0, seriesId: null, publicationDate: '', desiredWordCount: 0,
  totalWordCount: 0, coverImage: '', localBook: false, tools: { characters: false, worlds: false, locations: false, spells: false, notes: false },
};
const chapterOf = (chapterId: string, version: number, content: unknown, unsaved?: string): CurrentChapter => ({
  chapterId, title: chapterId, chapterOrder: 1, chapterContent: { version, content: typeof content === 'string' ? content : JSON.stringify(content), wordsCount: 0, unsaved },
});
const draftOf = (chapterId: string, version: number) => drafts.stored.get(`${chapterId}/${version}`);
const kKeptHere = 'Votre texte est gardé sur cet ordinateur et reviendra à sa prochaine ouverture ; enregistrez à nouveau dans un instant.';

let root: Root;
let host: HTMLDivElement;
let setChapter: (c: CurrentChapter) => void = () => {};
let setShown: (shown: boolean) => void = () => {};

function Harness({ initial }: { initial: CurrentChapter }) {
  const { setBook } = useCurrentBook();
  const { chapter, setChapter: set } = useCurrentChapter();
  setChapter = set;
  useEffect(() => {
    setBook(book);
    set(initial);
  }, [setBook, set, initial]);
  return chapter ? <Screen /> : null;
}
function Screen() {
  const [shown, set] = useState(true);
  setShown = set;
  return shown ? <ChapterEditor /> : null;
}

async function mount(initial: CurrentChapter) {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => {
    root.render(
      <MemoryRouter>
        <AlertProvider>
          <SessionContext.Provider value={{ session: { isConnected: true, accessToken: 'tok', user: null }, setSession: () => {} }}>
            <BookProvider>
              <Harness initial={initial} />
            </BookProvider>
          </SessionContext.Provider>
        </AlertProvider>
      </MemoryRouter>,
    );
  });
  await act(async () => {});
}
const editor = () => chapterEditor();
const press = async (key: string, init: KeyboardEventInit = {}) =>
  act(async () => void editor().view.dom.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })));
const alerts = (kind: string) => [...document.querySelectorAll(`[data-alert="${kind}"]`)].map((a) => a.textContent);
const lastSave = () => data.saveChapterContent.mock.calls.at(-1)![0] as Record<string, unknown>;

beforeEach(() => {
  vi.clearAllMocks();
  drafts.stored.clear();
  drafts.refuse = false;
  data.saveChapterContent.mockImplementation(async () => true);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

describe('saving', () => {
  it('Ctrl+S saves the document, its characters count and the writing time; Ctrl+Shift+S is strike', async () => {
    await mount(chapterOf('c1', 2, doc(para('ab'), para('c'))));
    await press('S', { ctrlKey: true, shiftKey: true });
    expect(data.saveChapterContent).not.toHaveBeenCalled();
    await press('s', { ctrlKey: true });
    expect(lastSave()).toMatchObject({ chapterId: 'c1', version: 2, totalWordCount: 5, currentTime: expect.any(Number) });
    expect((lastSave().content as { content: unknown[] }).content).toHaveLength(2);
    expect(alerts('success')).toEqual(['Enregistré avec succès']);
  });

  it('an empty chapter is sent as the empty document with a count of 0', async () => {
    await mount(chapterOf('c1', 2, ''));
    await press('s', { metaKey: true });
    expect(lastSave()).toMatchObject({ totalWordCount: 0, content: { type: 'doc', content: [{ type: 'paragraph' }] } });
  });

  it('a refused save keeps the text and says so; the next save sends the whole document', async () => {
    await mount(chapterOf('c1', 2, doc(para('un'))));
    data.saveChapterContent.mockImplementationOnce(async () => false);
    await act(async () => void editor().commands.insertContentAt(editor().state.doc.content.size - 1, ' deux'));
    await press('s', { ctrlKey: true });
    expect(alerts('error')).toEqual([`Échec de l'enregistrement. ${kKeptHere}`]);
    expect(editor().getText()).toContain('un deux');
    expect(draftOf('c1', 2)).toContain('un deux');
    await press('s', { ctrlKey: true });
    expect(data.saveChapterContent).toHaveBeenCalledTimes(2);
    expect(JSON.stringify(lastSave().content)).toContain('un deux');
  });

  it('an error shows its message and keeps the text', async () => {
    await mount(chapterOf('c1', 2, doc(para('un'))));
    data.saveChapterContent.mockImplementationOnce(async () => {
      throw new Error('Service injoignable');
    });
    await press('s', { ctrlKey: true });
    expect(alerts('error')).toEqual([`Service injoignable. ${kKeptHere}`]);
    expect(editor().getText()).toBe('un');
  });

  it('a failed save whose text cannot be kept on this computer either says it is only in the window', async () => {
    await mount(chapterOf('c1', 2, doc(para('un'))));
    drafts.refuse = true;
    data.saveChapterContent.mockImplementationOnce(async () => false);
    await press('s', { ctrlKey: true });
    expect(alerts('error')[0]).toMatch(/n'a pas pu être gardé sur cet ordinateur : il n'est que dans cette fenêtre/);
  });

  it('typing is kept as a draft at its pause, not at every key; a stored save drops it', async () => {
    vi.useFakeTimers();
    try {
      await mount(chapterOf('c1', 2, doc(para('un'))));
      for (const text of [' d', 'e', 'ux']) await act(async () => void editor().commands.insertContentAt(editor().state.doc.content.size - 1, text));
      expect(draftOf('c1', 2)).toBeUndefined();
      await act(async () => void vi.advanceTimersByTime(kDraftPauseMs));
      expect(JSON.parse(draftOf('c1', 2)!)).toEqual(editor().getJSON());
      expect(data.saveChapterContent).not.toHaveBeenCalled();
      await press('s', { ctrlKey: true });
      expect(draftOf('c1', 2)).toBeUndefined();
    } finally {
      vi.useRealTimers();
    }
  });

  it('choosing another version starts the open one\'s save at once, and the version coming in does not save it twice', async () => {
    await mount(chapterOf('c1', 4, doc(para('long'))));
    await act(async () => void editor().commands.insertContentAt(editor().state.doc.content.size - 1, ' et la phrase'));
    let answer: (ok: boolean) => void = () => {};
    data.saveChapterContent.mockImplementationOnce(() => new Promise<boolean>((r) => (answer = r)));
    leaveOpenVersion();
    expect(lastSave()).toMatchObject({ chapterId: 'c1', version: 4 });
    expect(JSON.stringify(lastSave().content)).toContain('long et la phrase');
    await act(async () => setChapter(chapterOf('c1', 5, doc(para('finale')))));
    expect(data.saveChapterContent).toHaveBeenCalledTimes(1);
    await act(async () => answer(true));
  });

  it('leaving a version or the screen with unsaved changes saves them first, under their own chapter and version', async () => {
    await mount(chapterOf('c1', 2, doc(para('premier'))));
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('second')))));
    expect(data.saveChapterContent).not.toHaveBeenCalled(); // nothing changed
    await act(async () => void editor().commands.insertContentAt(1, 'Encore '));
    await act(async () => setChapter(chapterOf('c2', 3, doc(para('révision')))));
    expect(lastSave()).toMatchObject({ chapterId: 'c2', version: 2 });
    expect(JSON.stringify(lastSave().content)).toContain('Encore second');
    expect(editor().getText()).toBe('révision');
    await act(async () => void editor().commands.insertContentAt(1, 'x'));
    await act(async () => setShown(false));
    expect(lastSave()).toMatchObject({ chapterId: 'c2', version: 3 });
  });

  it('a version read while the save made on leaving it travels shows that save\'s text, and never stores the older one over it', async () => {
    await mount(chapterOf('c1', 2, doc(para('avant'))));
    await act(async () => void editor().commands.insertContentAt(editor().state.doc.content.size - 1, ' tapé'));
    let answer: (ok: boolean) => void = () => {};
    data.saveChapterContent.mockImplementationOnce(() => new Promise<boolean>((r) => (answer = r)));
    await act(async () => setChapter(chapterOf('c1', 3, doc(para('révision')))));
    // The read of the draft answered what was stored before that save.
    await act(async () => setChapter(chapterOf('c1', 2, doc(para('avant')))));
    expect(editor().getText()).toBe('avant tapé');
    await act(async () => answer(true));
    await act(async () => setChapter(chapterOf('c1', 3, doc(para('révision')))));
    expect(data.saveChapterContent).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the read made once that save landed', chapterOf('c1', 2, doc(para('avant tapé')))],
    ['the read of the older text with the draft kept before leaving', chapterOf('c1', 2, doc(para('avant')), JSON.stringify(doc(para('avant tapé'))))],
  ])('typed on coming back while the save made on leaving travels, the text follows that save\'s, and %s changes nothing', async (_, later) => {
    await mount(chapterOf('c1', 2, doc(para('avant'))));
    await act(async () => void editor().commands.insertContentAt(editor().state.doc.content.size - 1, ' tapé'));
    let answer: (ok: boolean) => void = () => {};
    data.saveChapterContent.mockImplementationOnce(() => new Promise<boolean>((r) => (answer = r)));
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('autre')))));
    await act(async () => setChapter(chapterOf('c1', 2, doc(para('avant')))));
    await act(async () => void editor().commands.insertContentAt(editor().state.doc.content.size - 1, ' encore'));
    await act(async () => answer(true));
    await act(async () => setChapter(later));
    expect(editor().getText()).toBe('avant tapé encore');
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('autre')))));
    expect(lastSave()).toMatchObject({ chapterId: 'c1', version: 2 });
    expect(JSON.stringify(lastSave().content)).toContain('avant tapé encore');
  });

  it('a save that is not answered says so after a few seconds, frees the button, and claims nothing', async () => {
    vi.useFakeTimers();
    try {
      await mount(chapterOf('c1', 2, doc(para('un'))));
      data.saveChapterContent.mockImplementationOnce(() => new Promise<boolean>(() => {}));
      await press('s', { ctrlKey: true });
      expect(document.querySelector('#chapter-screen[data-saving]')).not.toBeNull();
      await act(async () => void vi.advanceTimersByTime(kNotSavedAfterMs));
      expect(alerts('error')[0]).toMatch(/pas encore enregistré/);
      expect(alerts('success')).toEqual([]);
      expect(document.querySelector('#chapter-screen[data-saving]')).toBeNull();
      expect(document.getElementById('editor-not-saved')).not.toBeNull();
      // A later save sends the whole document and clears the mark.
      await press('s', { ctrlKey: true });
      expect(data.saveChapterContent).toHaveBeenCalledTimes(2);
      expect(JSON.stringify(lastSave().content)).toContain('un');
      expect(alerts('success')).toEqual(['Enregistré avec succès']);
      expect(document.getElementById('editor-not-saved')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('text whose save failed on leaving is kept on this computer and comes back, unsaved, with its next read', async () => {
    await mount(chapterOf('c1', 2, doc(para('premier'))));
    await act(async () => void editor().commands.insertContentAt(1, 'Perdu ? '));
    data.saveChapterContent.mockImplementationOnce(async () => false);
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('second')))));
    expect(alerts('error')).toEqual([`Échec de l'enregistrement. ${kKeptHere}`]);
    await act(async () => setChapter(chapterOf('c1', 2, doc(para('premier')), draftOf('c1', 2))));
    expect(editor().getText()).toBe('Perdu ? premier');
    // still unsaved: leaving again saves it
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('second')))));
    expect(lastSave()).toMatchObject({ chapterId: 'c1', version: 2 });
    expect(JSON.stringify(lastSave().content)).toContain('Perdu ? premier');
  });

  it('a draft that holds the stored text itself shows nothing new and goes', async () => {
    drafts.stored.set('c1/2', JSON.stringify(doc(para('premier'))));
    await mount(chapterOf('c1', 2, doc(para('premier')), JSON.stringify(doc(para('premier')))));
    await act(async () => {});
    expect(draftOf('c1', 2)).toBeUndefined();
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('second')))));
    expect(data.saveChapterContent).not.toHaveBeenCalled();
  });

  it('undo never brings the previous chapter back', async () => {
    await mount(chapterOf('c1', 2, doc(para('premier'))));
    await act(async () => void editor().commands.insertContentAt(1, 'A '));
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('second')))));
    await act(async () => void editor().commands.undo());
    expect(editor().getText()).toBe('second');
  });

  it('another chapter opens at its start; another version of the same chapter keeps the place', async () => {
    await mount(chapterOf('c1', 2, doc(para('premier'))));
    const scroller = document.querySelector('.page-scroll') as HTMLElement;
    scroller.scrollTop = 480;
    await act(async () => setChapter(chapterOf('c1', 3, doc(para('révision')))));
    expect(scroller.scrollTop).toBe(480);
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('second')))));
    expect(document.querySelector('.page-scroll')).toBe(scroller);
    expect(scroller.scrollTop).toBe(0);
  });

  it('the page says it is empty as each loaded version is or is not', async () => {
    await mount(chapterOf('c1', 2, doc(para('premier'))));
    const empty = () => (editor().view.dom as HTMLElement).dataset.empty;
    expect(empty()).toBe('false');
    await act(async () => setChapter(chapterOf('c2', 2, doc(para(' ')))));
    expect(empty()).toBe('true');
    await act(async () => setChapter(chapterOf('c3', 2, doc(para(''), para('suite')))));
    expect(empty()).toBe('false');
  });

  it('content that is no document of the editor says it cannot be edited here, and is not overwritten on leaving', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount(chapterOf('c1', 2, '{"type":"doc","content":[{"type":"nope"}]}'));
    expect(host.querySelector('#version-unreadable')).not.toBeNull();
    expect(editor().getText()).toBe('');
    await act(async () => setChapter(chapterOf('c2', 2, doc(para('x')))));
    expect(data.saveChapterContent).not.toHaveBeenCalled();
  });
});

describe('side panels', () => {
  const buttons = () => ['tb-ghostwriter', 'tb-companion', 'tb-corrector'].filter((id) => document.getElementById(id));

  it.each<[number, string[]]>([
    [1, []],
    [2, ['tb-ghostwriter']],
    [3, ['tb-companion', 'tb-corrector']],
    [4, ['tb-companion']],
    [5, ['tb-companion']],
  ])('version %d offers %j', async (version, expected) => {
    await mount(chapterOf('c1', version, doc(para('x'))));
    expect(buttons()).toEqual(expected);
  });

  it('the refine version opens the corrector, sends the text and lists what comes back', async () => {
    data.checkText.mockImplementationOnce(async () => ({ grammarErrors: [], spellingErrors: [{ paragraphIndex: 1, startIndex: 3, endIndex: 10, code: 'O', message: '', word: 'maisson' }] }) as never);
    await mount(chapterOf('c1', 3, doc(para('La maisson'))));
    await act(async () => {});
    expect(data.checkText).toHaveBeenCalledWith('La maisson');
    expect(document.getElementById('side-panel-corrector')).not.toBeNull();
    const entry = document.querySelector<HTMLButtonElement>('.corrector-entry')!;
    expect(entry.textContent).toContain('maisson');
    expect(entry.textContent).toContain('Mot absent du dictionnaire.');
    expect(document.querySelector('.correction-underline.correction-O')?.textContent).toBe('maisson');
    await act(async () => entry.click());
    const { from, to } = editor().state.selection;
    expect(editor().state.doc.textBetween(from, to)).toBe('maisson');
  });

  it('the companion of a version never written before shows the no-previous-version heading', async () => {
    await mount(chapterOf('c1', 4, doc(para('x'))));
    await act(async () => document.getElementById('tb-companion')!.click());
    expect(data.getCompanion).toHaveBeenCalledWith('b1', 'c1', 4);
    expect(document.querySelector('#companion-page h1')?.textContent).toBe('Aucune version antérieure de ce chapitre');
  });
});

describe('a version this editor cannot open', () => {
  // A later program's node and mark, and stored text that is no document at all.
  const later = {
    type: 'doc',
    content: [
      { type: 'paragraph', content: [{ type: 'text', text: 'Le phare ' }, { type: 'text', text: 'veillait', marks: [{ type: 'highlight', attrs: { color: 'yellow' } }] }] },
      { type: 'sceneBreak', attrs: { glyph: '⁂' } },
      { type: 'callout', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Sur la falaise.' }] }] },
    ],
  };
  it.each([
    ['nodes and marks of a later version', JSON.stringify(later), ['Le phare veillait', 'Sur la falaise.']],
    ['no document', 'Le phare veillait.\nSur la falaise.', ['Le phare veillait.', 'Sur la falaise.']],
  ])('with %s opens to be read: its text shown, never saved over, not called empty', async (_, stored, texts) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount(chapterOf('c1', 2, stored));
    expect(host.querySelector('#version-unreadable')?.textContent).toContain('ne peut pas être modifiée ici');
    expect(editor().isEditable).toBe(false);
    expect([...editor().view.dom.querySelectorAll('p')].map((p) => p.textContent)).toEqual(texts);
    expect((editor().view.dom as HTMLElement).dataset.empty).toBe('false');
    // Nothing on the toolbar can change it: every button that writes is off (out of the Tab order
    // too); the panels that only show stay.
    const toolbar = () => [...host.querySelectorAll<HTMLButtonElement>('#editor-toolbar button')];
    const off = () => toolbar().filter((b) => b.disabled).map((b) => b.id);
    expect(off()).toEqual(toolbar().map((b) => b.id).filter((id) => !['tb-preferences', 'tb-companion', 'tb-corrector', 'tb-indent-notice'].includes(id)));
    expect(off()).toEqual(expect.arrayContaining(['tb-bold', 'tb-h1', 'tb-ghostwriter', 'tb-save']));
    expect(host.querySelectorAll('#editor-toolbar [aria-pressed="true"]')).toHaveLength(0);
    await act(async () => host.querySelector<HTMLButtonElement>('#tb-ghostwriter')!.click());
    expect(host.querySelector('#side-panel-ghostwriter')).toBeNull();
    await press('s', { ctrlKey: true });
    // Leaving it (another version) saves nothing either.
    await act(async () => setChapter(chapterOf('c1', 3, doc(para('Ailleurs')))));
    expect(data.saveChapterContent).not.toHaveBeenCalled();
    expect(host.querySelector('#version-unreadable')).toBeNull();
    expect(editor().isEditable).toBe(true);
    expect(off()).toEqual([]);
    vi.restoreAllMocks();
  });
});

it('the screen taken down and opened again on the same read shows the text as it was left, not as first read', async () => {
  await mount(chapterOf('c1', 2, doc(para('un'))));
  await act(async () => void editor().commands.insertContentAt(editor().state.doc.content.size - 1, ' deux'));
  await press('s', { ctrlKey: true });
  expect(JSON.stringify(lastSave().content)).toContain('un deux');
  // Another chapter that could not be read took the screen's place; the writer comes back.
  await act(async () => setShown(false));
  await act(async () => setShown(true));
  await act(async () => {});
  expect(editor().getText()).toBe('un deux');
  await act(async () => void editor().commands.insertContentAt(editor().state.doc.content.size - 1, ' trois'));
  await press('s', { ctrlKey: true });
  expect(JSON.stringify(lastSave().content)).toContain('un deux trois');
});
