// The window's one chapter editor: created on first use, kept for the life of the main window
// (screens mount its view and take it down; the document and selection stay).
import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { EditorState } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import type { JSONContent } from '@tiptap/core';
import { skipBlocksFrom } from './offscreenBlocks';
import { createChapterEditor, kEmptyChapter } from './schema';

let shared: Editor | null = null;
// The steps of a load, each with its mark (chapter-load-<step>).
const kLoadSteps = ['start', 'built', 'checked', 'state', 'view', 'heard'];

export function chapterEditor(): Editor {
  if (!shared || shared.isDestroyed) shared = createChapterEditor();
  return shared;
}

/**
 * Puts a version's document into the editor with a fresh undo history, so that an undo can never
 * bring another chapter's or version's text into this one. Throws when the JSON is no document
 * of the schema.
 */
export function loadDocument(editor: Editor, content: JSONContent = kEmptyChapter): void {
  // Marks for the editor's benchmark: each step of a load, the last load's only (a window that
  // switches chapters all day would otherwise keep every one).
  for (const step of kLoadSteps) performance.clearMarks(`chapter-load-${step}`);
  performance.mark('chapter-load-start');
  const doc = editor.schema.nodeFromJSON(content);
  performance.mark('chapter-load-built');
  doc.check();
  performance.mark('chapter-load-checked');
  const created = freshState(editor, doc);
  const state = created.apply(skipBlocksFrom(created.tr, 0));
  performance.mark('chapter-load-state');
  withoutScrollKeeping(editor.view, () => editor.view.updateState(state));
  performance.mark('chapter-load-view');
  drawWholePageSoon(editor);
  // Listeners of the document (the footer's counts, the corrector) hear of the new text.
  editor.emit('update', { editor, transaction: state.tr, appendedTransactions: [] });
  performance.mark('chapter-load-heard');
}

/**
 * A state of `doc` whose fields (the undo history among them) start afresh, on the editor's own
 * plugin set. A state made by `EditorState.create` holds a copy of the set, and a view handed a
 * state of another set takes all its plugin views down and builds them again, and lays the whole
 * page out at once to reset its scroll, in the middle of the switch. The set is the state's
 * configuration: the new state takes the editor's (same plugins, same fields).
 */
function freshState(editor: Editor, doc: PMNode): EditorState {
  const created = EditorState.create({ schema: editor.schema, doc, plugins: editor.state.plugins });
  const mine = created as unknown as { config?: { plugins?: unknown } };
  const current = editor.state as unknown as { config?: { plugins?: unknown } };
  if (mine.config?.plugins === created.plugins && current.config?.plugins === editor.state.plugins) mine.config = current.config;
  return created;
}

/**
 * Runs `update` with the view told that the engine anchors scrolling. Without scroll anchoring (this
 * engine's case) a view keeps the scroll position over an update by measuring the page before and
 * after it, and after it that lays the whole new version out at once, in the middle of the switch.
 * A version put in has no place to keep: the screen sets where a chapter opens, and the scroller
 * keeps its offset for another version of the same one.
 */
function withoutScrollKeeping(view: EditorView, update: () => void): void {
  const style = view.dom.style as CSSStyleDeclaration & { overflowAnchor?: string };
  const told = style.overflowAnchor == null;
  if (told) Object.defineProperty(style, 'overflowAnchor', { value: 'none', configurable: true });
  try {
    update();
  } finally {
    if (told) Reflect.deleteProperty(style, 'overflowAnchor');
  }
}

// A long chapter opens fast when the blocks out of sight are neither laid out nor painted; but the
// engine's own typing walks every block so skipped, which makes each key of a long chapter slower
// than in a plain page. So the page opens with them skipped, then, between keys, lets go of them a
// few at a time (one step is about the layout of a page or two), until the whole text is drawn.
const kBlocksPerStep = 25;
const kStepPauseMs = 30;
// While the author types, the steps wait for a pause.
const kTypingPauseMs = 300;
// Each load starts its own drawing; an older one stops at its next step.
let drawing = 0;

function drawWholePageSoon(editor: Editor): void {
  const mine = ++drawing;
  let first = 0;
  let seen = editor.state.doc;
  const step = () => {
    if (mine !== drawing || editor.isDestroyed) return;
    if (editor.state.doc !== seen) {
      seen = editor.state.doc;
      setTimeout(step, kTypingPauseMs);
      return;
    }
    first += kBlocksPerStep;
    const done = first >= editor.state.doc.childCount;
    editor.view.dispatch(skipBlocksFrom(editor.state.tr, done ? null : first));
    if (!done) setTimeout(step, kStepPauseMs);
  };
  // From the first frame of the opened page on.
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(step, kStepPauseMs));
  else setTimeout(step, kStepPauseMs);
}
