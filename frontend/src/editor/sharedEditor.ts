// The window's one chapter editor: created on first use, kept for the life of the main window
// (screens mount its view and take it down; the document and selection stay).
import type { Editor } from '@tiptap/core';
import { EditorState } from '@tiptap/pm/state';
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
  const created = EditorState.create({ schema: editor.schema, doc, plugins: editor.state.plugins });
  const state = created.apply(skipBlocksFrom(created.tr, 0));
  performance.mark('chapter-load-state');
  editor.view.updateState(state);
  performance.mark('chapter-load-view');
  drawWholePageSoon(editor);
  // Listeners of the document (the footer's counts, the corrector) hear of the new text.
  editor.emit('update', { editor, transaction: state.tr, appendedTransactions: [] });
  performance.mark('chapter-load-heard');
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
