// The chapter screen's writing surface: one version of one chapter in the window's shared editor,
// its toolbar, saving, the writing-time counter, the corrector and the side panels.
import type { JSONContent } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { lazy, memo, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ComponentType, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { setEditorPanel } from '../shared/editorPanel';
import { focusIsLost } from '../shared/modal';
import { messageOf, useAlerts } from '../shared/alerts';
import { onWindowClose, setWindowUnsaved } from '../shared/windowClose';
import { useCurrentBook, useCurrentChapter, useFrameSetters } from '../shared/bookContext';
import { useChapterContentData } from '../data/chapterContent';
import { chapterDrafts, keepInBookOfItsOwn, sameDocument, storeTexts, typedTexts, type TypedText } from '../data/chapterDrafts';
import { deletedElsewhere } from '../sync/textsStored';
import { followDeletions, followStoredTexts, kChapterVersions, useRefusedSaveCheck } from '../data/chapters';
import { isFailure } from '../data/path';
import { currentLang } from '../i18n';
import { editorSettingsWriter, readEditorSettings, type EditorSettings } from '../i18n/editorSettings';
import { readPreference, writeCookie } from '../i18n/preferences';
import { useOfflineMode } from '../session/OfflineMode';
import { useSession } from '../session/SessionContext';
import { onServiceBack } from '../session/reconnect';
import { CompanionView, type Companion } from './CompanionView';
import { CorrectorSession, docParagraphs, type CorrectorError } from './corrector';
import { CorrectorPanel } from './CorrectorPanel';
import { indentIsDisabled, pageTheme, pageVariables } from './pageStyle';
import { PreferencesPanel } from './PreferencesPanel';
import { characterCount, isBlank, parseChapterContent, readableCopy } from './schema';
import { chapterEditor, loadDocument } from './sharedEditor';
import { offeredPanels, panelAfterLoad, kVersion, type SidePanel } from './sidePanels';
import { onLeavingVersion, saveOnItsWay, savesAllHeld, savesOnTheirWay, serviceHolds, trackSave, watchSavesAllHeld, type ChapterTarget, type SaveOnItsWay } from './saveState';
import { Toolbar } from './Toolbar';
import { WritingTimer } from './writingTime';
import './editor.css';

// The ghostwriter's form belongs to the assistant; it shows here once that module exists.
const ghostwriterModules = import.meta.glob<{ GhostwriterPanel: ComponentType }>('../assistant/GhostwriterPanel.tsx');
const ghostwriterLoader = Object.values(ghostwriterModules)[0];
const GhostwriterPanel = ghostwriterLoader ? lazy(() => ghostwriterLoader().then((m) => ({ default: m.GhostwriterPanel }))) : null;

// Dismissed in this run (the cookie may not outlive the window on every engine).
let indentNoticeDismissed = false;

/** After this long without an answer the author hears that the chapter is not saved yet. */
export const kNotSavedAfterMs = 5000;

type Target = ChapterTarget;
const sameTarget = (a: Target, b: Target) => a.chapterId === b.chapterId && a.version === b.version;
// The document each save on its way sends, to tell whether leaving needs another one.
const sentDocs = new WeakMap<SaveOnItsWay, PMNode>();
/** `text` as a sentence, for another to follow it. */
const sentence = (text: string) => (/[.!?…]$/.test(text.trim()) ? text.trim() : `${text.trim()}.`);

/** One version in the editor: what was last stored of it (null: unknown, so it is saved again on leaving). */
interface Loaded {
  target: Target;
  saved: PMNode | null;
  /** The save still on its way when this version came in, whose document the editor then shows. */
  fromSave?: SaveOnItsWay;
  /** The stored version could not be opened: its text is shown to be read, and nothing saves over it. */
  readOnly?: boolean;
  /** The read it was opened from (the frame's chapter content, as a read put it there). */
  from: object | undefined;
}

// What the editor held of the version it showed when its screen went (a chapter that could not be
// read took its place): opened again from the same read, it comes back as it was left, not as that
// read had it, which is older than anything saved or typed since.
let leftAs: { target: Target; from: object | undefined; doc: JSONContent; saved: PMNode | null } | null = null;

// Its own contexts tell it of a change; a move to another route renders it again only once the chapter read comes.
export const ChapterEditor = memo(function ChapterEditor() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const { chapter } = useCurrentChapter();
  const { setEditor, setChapter } = useFrameSetters();
  const navigate = useNavigate();
  const checkRefusal = useRefusedSaveCheck();
  const { offlineMode } = useOfflineMode();
  const { session } = useSession();
  const { showError, showSuccess, showInfo } = useAlerts();
  const data = useChapterContentData();
  const editor = useMemo(() => chapterEditor(), []);
  const host = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);

  const [saving, setSaving] = useState(false);
  const [panel, setPanel] = useState<SidePanel | null>(null);
  const closePanel = useCallback(() => setPanel(null), []);
  const [settings, setSettings] = useState<EditorSettings>(() => readEditorSettings());
  const [errors, setErrors] = useState<CorrectorError[]>([]);
  const [companion, setCompanion] = useState<Companion | null>(null);
  const indentOff = useMemo(() => indentIsDisabled(navigator.userAgent), []);
  const [indentNotice, setIndentNotice] = useState(() => indentOff && !indentNoticeDismissed && readPreference('indent_notice_seen') === null);

  const chapterId = chapter?.chapterId ?? '';
  const version = chapter?.chapterContent.version ?? 0;
  const content = chapter?.chapterContent.content ?? '';
  const unsaved = chapter?.chapterContent.unsaved;
  const keptCopy = chapter?.chapterContent.keptCopy;
  // Which read the frame holds: read by the loading below without being one of its causes.
  const readNow = useRef<object | undefined>(undefined);
  readNow.current = chapter?.chapterContent;
  const bookId = book?.bookId ?? '';
  const offline = offlineMode.isOffline;
  const offered = offeredPanels({ version, offline, localBook: Boolean(book?.localBook), lumoraEnabled: book?.lumoraEnabled });

  // What is in the page and what was last stored: leaving with a difference saves first.
  const loaded = useRef<Loaded | null>(null);
  const timer = useMemo(() => new WritingTimer(), []);
  const savingNow = useRef(false);
  const saveAgain = useRef(false);
  // The newest save started and the newest answered, per version: an older answer arriving after a
  // newer one may have been stored after it, so it leaves the version to be saved again.
  const started = useRef(new Map<string, number>());
  const answered = useRef(new Map<string, number>());
  const sequence = useRef(0);
  // A save went unanswered or failed, and none has been stored since, unless the service turned
  // out to hold the newest saves' texts after all (a request landed after the window gave up).
  const [notSaved, setNotSaved] = useState(false);
  const allHeld = useSyncExternalStore(watchSavesAllHeld, savesAllHeld);
  // The open version could not be opened by this editor: shown to be read only.
  const [unreadable, setUnreadable] = useState(false);

  const title = chapter?.title ?? '';
  const bookTitle = book?.title ?? '';
  // On the service's path a refused save may be a chapter deleted elsewhere: a refresh tells.
  const servicePath = !offline && !book?.localBook;
  const latest = useRef({ data, t, showError, showSuccess, showInfo, setEditor, title, bookTitle, bookId, servicePath, checkRefusal, chapterId });
  latest.current = { data, t, showError, showSuccess, showInfo, setEditor, title, bookTitle, bookId, servicePath, checkRefusal, chapterId };
  // Chapters this screen left because another machine deleted them (or their book).
  const deletedHere = useRef(new Set<string>());

  const hasChanges = useCallback(() => {
    const l = loaded.current;
    return l !== null && !l.readOnly && (l.saved === null || !editor.state.doc.eq(l.saved));
  }, [editor]);
  // The shell closes a window that does not answer only when nothing in it is unsaved.
  const reportUnsaved = useCallback(() => setWindowUnsaved('chapter', hasChanges() || savesOnTheirWay().length > 0), [hasChanges]);

  /** Saves `json` as `target`; answers whether it was stored. `doc` becomes the stored state on success. */
  const store = useCallback(
    async (target: Target, json: JSONContent, doc: PMNode, count: number): Promise<boolean> => {
      const { data: d, t: tr, showError: err, showSuccess: ok, bookId: bookAt } = latest.current;
      const from = loaded.current;
      const key = `${target.chapterId}\u0000${target.version}`;
      const mine = ++sequence.current;
      started.current.set(key, mine);
      const seconds = timer.value;
      // The version's newest text goes to its draft (the editor's while it holds the version), so
      // that what the author is told is kept is on this computer.
      const keepNewest = (): Promise<boolean> => {
        const l = loaded.current;
        if (l && sameTarget(l.target, target)) return chapterDrafts.keep(target, editor.getJSON());
        if (started.current.get(key) === mine) return chapterDrafts.keep(target, json);
        return Promise.resolve(true); // a newer save of the version keeps its own text
      };
      const failed = async (cause: string, refusal?: { error: unknown }) => {
        // Refused: the chapter may be gone, which a refresh applies. Its newest text is a draft
        // first, so that the deletion keeps it as a copy (told by the refresh) wherever the
        // writer is now: still in it, another chapter, the library.
        const checks = refusal !== undefined && latest.current.servicePath;
        const keptFirst = checks ? await keepNewest() : undefined;
        if (checks) await latest.current.checkRefusal(refusal.error);
        if (deletedHere.current.has(target.chapterId)) return;
        if (deletedElsewhere(target.chapterId, bookAt)) {
          for (const v of kChapterVersions) void chapterDrafts.drop({ chapterId: target.chapterId, version: v });
          return;
        }
        const kept = keptFirst ?? (await keepNewest());
        setNotSaved(true);
        err(`${sentence(cause)} ${tr(kept ? 'drafts.keptHere' : 'drafts.notKept')}`);
      };
      let done = false;
      const late = setTimeout(() => {
        if (!done) void failed(tr('editor.error.notSavedYet'));
      }, kNotSavedAfterMs);
      const name = latest.current.chapterId === target.chapterId ? latest.current.title : undefined;
      const sent = d.saveChapterContent({ chapterId: target.chapterId, version: target.version, content: json, totalWordCount: count, currentTime: seconds, title: name });
      const entry = trackSave(target, json, sent.then((a) => !isFailure(a)));
      sentDocs.set(entry, doc);
      reportUnsaved();
      try {
        const answer = await sent;
        done = true;
        if (isFailure(answer)) {
          await failed(tr('editor.error.savedFailed'), { error: undefined });
          return false;
        }
        const overtaken = (answered.current.get(key) ?? 0) > mine;
        // What is stored now: typing kept from here on stands on it.
        if (!overtaken) chapterDrafts.standsOn(target, JSON.stringify(json));
        answered.current.set(key, Math.max(mine, answered.current.get(key) ?? 0));
        timer.saved(seconds);
        const l = loaded.current;
        const holds = l !== null && sameTarget(l.target, target);
        // Only the editor that still holds what this save started from (or that was loaded from
        // this save's document) takes it as its stored state.
        if (holds && (l === from || l.fromSave === entry)) {
          if (overtaken) l.saved = null;
          else if (started.current.get(key) === mine) l.saved = doc;
        }
        // The draft goes once nothing newer of the version waits: the editor holds what is stored,
        // or has left the version and no later save of it started.
        if (holds ? !hasChanges() : started.current.get(key) === mine && !overtaken) void chapterDrafts.drop(target);
        if (started.current.get(key) === mine) setNotSaved(false);
        ok(tr('editor.success.saved'));
        return true;
      } catch (e) {
        done = true;
        await failed(messageOf(e) || tr('editor.error.unknownError'), { error: e });
        return false;
      } finally {
        clearTimeout(late);
        await entry.done;
        reportUnsaved();
      }
    },
    [editor, timer, reportUnsaved, hasChanges],
  );

  const save = useCallback(async () => {
    if (!loaded.current || loaded.current.readOnly) return;
    if (savingNow.current) {
      saveAgain.current = true;
      return;
    }
    savingNow.current = true;
    setSaving(true);
    try {
      do {
        saveAgain.current = false;
        const l = loaded.current;
        if (!l) break;
        // The document at the moment the save starts; typing goes on meanwhile.
        const stored = store(l.target, editor.getJSON(), editor.state.doc, characterCount(editor));
        // A save that is not answered in time lets go of the button, so the author can save again.
        let wait: ReturnType<typeof setTimeout> | undefined;
        const inTime = await Promise.race([stored.then(() => true), new Promise<boolean>((r) => (wait = setTimeout(() => r(false), kNotSavedAfterMs)))]);
        clearTimeout(wait);
        if (!inTime) break;
      } while (saveAgain.current);
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  }, [editor, store]);

  /**
   * Leaving a version (another one chosen, or this one replaced): its unsaved text is kept and
   * starts saving before anything else comes in, unless that very text is already on its way.
   */
  const saveIfChanged = useCallback(() => {
    const l = loaded.current;
    if (!l || !hasChanges()) return;
    const doc = editor.state.doc;
    const on = saveOnItsWay(l.target);
    if (on && sentDocs.get(on)?.eq(doc)) return;
    void chapterDrafts.flush(l.target);
    void store(l.target, editor.getJSON(), doc, characterCount(editor));
  }, [editor, store, hasChanges]);

  // The service back after a save it never got: the text that waited is sent, once.
  const waiting = useRef(false);
  waiting.current = notSaved;
  useEffect(
    () =>
      onServiceBack(() => {
        if (waiting.current && hasChanges()) void save();
      }),
    [save, hasChanges],
  );

  // A choice of another version calls this before it reads anything.
  useEffect(() => onLeavingVersion(saveIfChanged), [saveIfChanged]);

  // Typing is kept as the version's draft at its pauses; back at the stored text, the draft goes.
  useEffect(() => {
    const onUpdate = ({ transaction }: { transaction: { docChanged: boolean } }) => {
      const l = loaded.current;
      if (!l || !transaction.docChanged) return;
      const target = l.target;
      chapterDrafts.typed(target, () => {
        const now = loaded.current;
        if (!now || !sameTarget(now.target, target)) return undefined;
        return hasChanges() ? editor.getJSON() : null;
      });
    };
    editor.on('update', onUpdate);
    return () => {
      editor.off('update', onUpdate);
    };
  }, [editor, hasChanges]);

  // The view lives in this screen; the editor itself lives as long as the window. Mounted, and each
  // version put in (below), before the screen is drawn: else a frame shows the new screen around the
  // text it replaces, and the version's own frame waits behind it.
  useLayoutEffect(() => {
    if (host.current) editor.mount(host.current);
    latest.current.setEditor(editor);
    editor.on('update', reportUnsaved);
    return () => {
      editor.off('update', reportUnsaved);
      saveIfChanged();
      const l = loaded.current;
      leftAs = l && !l.readOnly ? { target: l.target, from: l.from, doc: editor.getJSON(), saved: l.saved } : null;
      loaded.current = null;
      reportUnsaved();
      editor.unmount();
    };
  }, [editor, saveIfChanged, reportUnsaved]);

  // Closing the window keeps the open version's text on this computer, then stores it.
  useEffect(
    () =>
      onWindowClose({
        keep: async () => {
          const l = loaded.current;
          return !l || !hasChanges() || chapterDrafts.keep(l.target, editor.getJSON());
        },
        store: async () => {
          const l = loaded.current;
          if (!l || !hasChanges()) return true;
          return store(l.target, editor.getJSON(), editor.state.doc, characterCount(editor));
        },
      }),
    [editor, store, hasChanges],
  );

  // An empty version says so on the page (the page's ::before shows the text).
  useEffect(() => {
    // The texts once per language, not per key.
    const text = t('textEditor.emptyVersion');
    const name = t('a11y.chapterPage');
    const mark = () => {
      const page = editor.isDestroyed ? null : (editor.view?.dom as HTMLElement | undefined);
      if (!page?.dataset) return;
      // Written only when it changes: each write is a change of the page's own element, which the
      // editor's observer hears and the engine restyles.
      // A version shown only to be read is not an empty one, whatever of it could be drawn.
      const empty = isBlank(editor.state.doc) && editor.isEditable ? 'true' : 'false';
      if (page.dataset.emptyText !== text) page.dataset.emptyText = text;
      if (page.dataset.empty !== empty) page.dataset.empty = empty;
      // A screen reader's name for the page: a text box of many lines.
      if (page.getAttribute('aria-label') !== name) {
        page.setAttribute('role', 'textbox');
        page.setAttribute('aria-multiline', 'true');
        page.setAttribute('aria-label', name);
      }
    };
    mark();
    // A change of the text or a version loaded; the cursor moving changes nothing here.
    editor.on('update', mark);
    editor.on('create', mark);
    editor.on('mount', mark);
    return () => {
      editor.off('update', mark);
      editor.off('create', mark);
      editor.off('mount', mark);
    };
  }, [editor, t]);

  // A version comes in whenever the current chapter's content or version changes.
  useLayoutEffect(() => {
    if (!chapterId) return;
    const target = { chapterId, version };
    const changed = !loaded.current || !sameTarget(loaded.current.target, target);
    // The screen stays from one chapter to the next: another chapter opens at its start.
    if (loaded.current && loaded.current.target.chapterId !== chapterId && scroller.current) scroller.current.scrollTop = 0;
    if (changed) saveIfChanged();
    // The same version read again while the editor holds changes of it: the editor's text stays.
    else if (hasChanges()) return;
    // A version this editor cannot open (nodes or marks it does not know, no document at all) is
    // shown as its text to be read, and nothing is saved over it: the stored version stays whole.
    let readOnly = false;
    try {
      if (!editor.isEditable) editor.setEditable(true, false);
      const doc = parseChapterContent(content);
      if (doc === null) throw new Error('not a document');
      loadDocument(editor, doc);
    } catch (e) {
      console.error('chapter version not opened:', e instanceof Error ? e.message : String(e));
      readOnly = true;
      editor.setEditable(false, false);
      loadDocument(editor, readableCopy(content));
    }
    setUnreadable(readOnly);
    const stored = editor.state.doc;
    let saved: PMNode | null = stored;
    const read = readNow.current;
    const back = leftAs && !readOnly && read !== undefined && sameTarget(leftAs.target, target) && leftAs.from === read ? leftAs : null;
    leftAs = null;
    // A save of this version still on its way holds newer text than the read; so does what this
    // editor held of it when it last showed it from this same read, and the draft this computer
    // keeps of it (typed and not saved), unless it is the stored text itself.
    const onItsWay = readOnly ? undefined : saveOnItsWay(target);
    if (onItsWay) loadDocument(editor, onItsWay.doc);
    else if (back) {
      loadDocument(editor, back.doc);
      saved = back.saved;
    } else if (unsaved !== undefined && !readOnly) {
      try {
        const draft = parseChapterContent(unsaved);
        if (draft === null) throw new Error('not a document');
        if (editor.schema.nodeFromJSON(draft).eq(stored)) void chapterDrafts.drop(target);
        else loadDocument(editor, draft);
        // Another machine's text came while this one's was typed here: both are kept, and the
        // writer told where the other one is.
        if (keptCopy) latest.current.showInfo(latest.current.t('drafts.keptBoth', { name: latest.current.title, copy: keptCopy }));
      } catch {
        // A draft this editor cannot open stays where it is; the stored text shows.
      }
    }
    loaded.current = { target, saved, fromSave: onItsWay, readOnly, from: read };
    // A book just opened (or a chapter chosen from a control now gone): the keys go to the page.
    if (focusIsLost()) editor.commands.focus(null, { scrollIntoView: false });
    reportUnsaved();
    setPanel((open) => panelAfterLoad(open, version, changed));
  }, [editor, chapterId, version, content, unsaved, keptCopy, saveIfChanged, hasChanges, reportUnsaved]);

  // Another machine's text of the open version stored here (a refresh landing after it opened)
  // while nothing typed is unsaved: the editor shows it at once, the caret where it was, so that
  // what is typed next is typed on it (a save says so). Neither a text this window read or saved
  // (its own save landing late) nor one a save still on its way replaces takes the page.
  const showStored = useCallback(
    (target: Target, text: string) => {
      const l = loaded.current;
      if (!l || l.readOnly || !sameTarget(l.target, target) || hasChanges() || saveOnItsWay(target)) return;
      if (chapterDrafts.textsRead(target.chapterId).some((r) => r.version === target.version && sameDocument(r.content, text))) return;
      const doc = parseChapterContent(text);
      if (doc === null) return;
      chapterDrafts.standsOn(target, text);
      if (editor.schema.nodeFromJSON(doc).eq(editor.state.doc)) return;
      const { from, to } = editor.state.selection;
      loadDocument(editor, doc);
      editor.commands.setTextSelection({ from, to });
      l.saved = editor.state.doc;
      reportUnsaved();
    },
    [editor, hasChanges, reportUnsaved],
  );

  // Another machine's text stored here under the open chapter's drafts (a refresh landing after
  // it opened): both texts are kept, and the writer told once.
  useEffect(() => {
    if (!chapterId || !bookId) return;
    return followStoredTexts(
      chapterId,
      bookId,
      (copy) => latest.current.showInfo(latest.current.t('drafts.keptBoth', { name: latest.current.title, copy })),
      // Read while a save is said not stored without the service known to hold its text, and
      // while the page holds nothing unsaved.
      {
        wants: () => !savesAllHeld() || !hasChanges(),
        text: (v, text) => {
          if (!savesAllHeld()) serviceHolds({ chapterId, version: v }, text);
          showStored({ chapterId, version: v }, text);
        },
      },
    );
  }, [chapterId, bookId, hasChanges, showStored]);

  // The open chapter or its book deleted by another machine (a refresh applies the deletion):
  // before its rows go, what was typed in it is stored as its text, which the deletion keeps as a
  // conflict copy (told by the refresh, as for a text saved offline); a book this computer does
  // not keep has those texts kept here in a book of their own. Then the screen leaves it, and
  // nothing of it is saved again.
  useEffect(() => {
    if (!chapterId || !bookId) return;
    let typed: TypedText[] = [];
    let stored = false;
    const versions = kChapterVersions;
    const leave = async (bookGone: boolean, keptCopies: { kind: string; name: string }[]) => {
      const { t: tr, showInfo: info, showError: err, title: name, bookTitle } = latest.current;
      deletedHere.current.add(chapterId);
      const held = loaded.current;
      loaded.current = null;
      let told = keptCopies.some((c) => (bookGone ? c.kind === 'book' && c.name === bookTitle : c.kind === 'chapter' && c.name === name));
      if (!stored && typed.length > 0) {
        const copy = tr('drafts.copyTitle', { name: bookTitle, date: new Date().toISOString().slice(0, 16).replace('T', ' ') });
        if (!(await keepInBookOfItsOwn(copy, name, typed))) {
          // Kept nowhere else: the text stays in this window and in its drafts, and the writer
          // hears what to do with it.
          loaded.current = held;
          err(tr('drafts.deletedNotKept', { name }));
          return;
        }
        info(tr('drafts.keptInBook', { name, copy }));
        told = true;
      }
      reportUnsaved();
      for (const version of versions) void chapterDrafts.drop({ chapterId, version });
      if (!told) info(tr(bookGone ? 'drafts.openBookDeleted' : 'drafts.openChapterDeleted', { name: bookGone ? bookTitle : name }));
      setChapter(null);
      navigate(bookGone ? '/' : `/book/${bookId}`, { replace: true });
    };
    return followDeletions(
      chapterId,
      bookId,
      async () => {
        const l = loaded.current;
        const open = l && l.target.chapterId === chapterId && hasChanges() ? { version: l.target.version, doc: editor.getJSON() } : null;
        // Its draft first holds the editor's text, which is newer than the last pause kept: the
        // deletion keeps the stored texts and the drafts, and a draft behind the editor would be
        // kept a second time.
        if (open) await chapterDrafts.keep({ chapterId, version: open.version }, open.doc);
        typed = await typedTexts(chapterId, open, versions);
        stored = typed.length > 0 && (await storeTexts(chapterId, typed));
      },
      (bookGone, keptCopies) => void leave(bookGone, keptCopies),
    );
  }, [editor, chapterId, bookId, hasChanges, reportUnsaved, setChapter, navigate]);

  // Ctrl+S / Cmd+S anywhere saves (Ctrl+Shift+S is the editor's strike).
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 's') {
        e.preventDefault();
        void save();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [save]);

  // Active writing time: every key press in the window, listened to passively.
  useEffect(() => {
    const onKey = () => timer.keyPressed();
    window.addEventListener('keydown', onKey, { passive: true });
    return () => {
      window.removeEventListener('keydown', onKey);
      timer.stop();
    };
  }, [timer]);

  // The corrector runs on the refine version while the service can be reached.
  const correcting = version === kVersion.refine && !offline && session.isConnected;
  const token = session.accessToken;
  const lang = currentLang();
  useEffect(() => {
    if (!correcting || !chapterId) return;
    const texts = () => docParagraphs(editor.state.doc).map((p) => p.text);
    const corrector = new CorrectorSession({
      send: (text) => latest.current.data.checkText(text),
      currentTexts: texts,
      onErrors: (list) => {
        setErrors(list);
        editor.commands.setCorrectionErrors(list);
      },
      onFailure: (e) => latest.current.showError(messageOf(e) || latest.current.t('corrector.unknownError')),
    });
    corrector.check(texts());
    const onUpdate = () => corrector.check(texts());
    editor.on('update', onUpdate);
    return () => {
      editor.off('update', onUpdate);
      corrector.reset();
      setErrors([]);
      if (!editor.isDestroyed) editor.commands.setCorrectionErrors([]);
    };
  }, [editor, correcting, chapterId, version, token, lang]);

  // The previous version, for the companion view and the corrector's insert button.
  useEffect(() => {
    setCompanion(null);
    if (!chapterId || !offered.companion) return;
    let live = true;
    latest.current.data.getCompanion(bookId, chapterId, version).then(
      (answer) => {
        if (!live || answer === null || answer === undefined) return;
        const text = answer.content ?? '';
        const doc = text === '' ? null : parseChapterContent(text);
        if (text !== '' && doc === null) latest.current.showError(latest.current.t('editor.error.parsingContent'));
        setCompanion({ doc, wordsCount: answer.wordsCount ?? 0 });
      },
      (e) => live && latest.current.showError(messageOf(e) || latest.current.t('draftCompanion.unknownError')),
    );
    return () => {
      live = false;
    };
  }, [bookId, chapterId, version, offered.companion]);

  const insertCompanion = () => {
    const nodes = companion?.doc?.content ?? [];
    if (nodes.length === 0) return;
    const hasText = editor.state.doc.textContent.trim() !== '';
    const inserted = [...(hasText ? [{ type: 'paragraph' }] : []), ...nodes];
    editor.chain().insertContentAt(editor.state.doc.content.size, inserted).run();
    showSuccess(t('draftCompanion.successInsert'));
  };

  const writeSettings = useMemo(() => editorSettingsWriter(() => latest.current.showError(latest.current.t('userEditorSettings.unknownError'))), []);
  const changeSettings = (next: EditorSettings) => {
    setSettings(next);
    writeSettings(next);
  };

  const togglePanel = (p: SidePanel) => {
    // The ghostwriter writes into the page: not into a version shown only to be read.
    if (p === 'ghostwriter' && (version !== kVersion.draft || unreadable)) return;
    setPanel((open) => (open === p ? null : p));
  };
  // Closed, the notice gives focus back to the toolbar button that showed it, else to the page.
  const indentOpener = useRef<HTMLElement | null>(null);
  const showIndentNotice = () => {
    indentOpener.current = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
    setIndentNotice(true);
  };
  const dismissIndentNotice = () => {
    indentNoticeDismissed = true;
    writeCookie('indent_notice_seen', 'true', 365);
    setIndentNotice(false);
    const opener = indentOpener.current;
    indentOpener.current = null;
    if (opener?.isConnected) opener.focus();
    else editor.commands.focus();
  };

  const style = pageVariables(settings) as CSSProperties;
  const shown = panel && offered[panel] && !(unreadable && panel === 'ghostwriter') ? panel : null;
  // The frame folds the chapter list for an open panel where both would not leave the page its room.
  useEffect(() => {
    if (!shown) return;
    setEditorPanel(closePanel);
    return () => setEditorPanel(null);
  }, [shown, closePanel]);
  return (
    <div
      id="chapter-screen"
      className="editor-screen"
      data-page-theme={pageTheme(settings.theme)}
      data-focus={settings.focusMode ? 'true' : undefined}
      data-indent={indentOff ? 'off' : 'on'}
      data-version={version}
      data-saving={saving ? 'true' : undefined}
      style={style}
    >
      <Toolbar
        editor={editor}
        panel={shown}
        togglePanel={togglePanel}
        showGhostwriter={offered.ghostwriter}
        showCompanion={offered.companion}
        showCorrector={offered.corrector}
        showIndentNotice={indentOff ? showIndentNotice : null}
        saving={saving}
        readOnly={unreadable}
        notSaved={notSaved && !allHeld}
        onSave={() => void save()}
      />
      {unreadable && (
        <div id="version-unreadable" role="alert" className="indent-notice">
          <div className="min-w-0 flex-1">
            <p className="font-semibold">{t('editor.unreadable.title')}</p>
            <p className="text-text-secondary">{t('editor.unreadable.description')}</p>
          </div>
        </div>
      )}
      {/* In the flow between the toolbar and the page, so that it covers no text at any width. */}
      {indentNotice && (
        <div id="indent-notice" role="status" className="indent-notice">
          <div className="min-w-0 flex-1">
            <p className="font-semibold">{t('textEditor.indentDisabledTitle')}</p>
            <p className="text-text-secondary">{t('textEditor.indentDisabledDescription')}</p>
          </div>
          <button type="button" id="indent-notice-ok" className="shrink-0 rounded-lg bg-primary px-3 py-1.5 text-white" onClick={dismissIndentNotice}>
            {t('textEditor.indentDisabledUnderstood')}
          </button>
        </div>
      )}
      <div className="editor-body">
        <div ref={scroller} className="page-scroll">
          <div ref={host} className="page-frame" />
        </div>
        {shown && (
          <aside id={`side-panel-${shown}`} className="side-panel">
            {shown === 'preferences' && <PreferencesPanel settings={settings} onChange={changeSettings} />}
            {shown === 'companion' && <CompanionView companion={companion} />}
            {shown === 'corrector' && (
              <CorrectorPanel
                editor={editor}
                errors={errors}
                onInsertCompanion={companion?.doc && !unreadable ? insertCompanion : null}
                showRefine={!unreadable && !offline && !book?.localBook && book?.lumoraEnabled !== false}
              />
            )}
            {shown === 'ghostwriter' && GhostwriterPanel && (
              <Suspense fallback={null}>
                <GhostwriterPanel />
              </Suspense>
            )}
          </aside>
        )}
      </div>
    </div>
  );
});
