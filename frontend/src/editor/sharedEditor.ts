// The window's one chapter editor: created on first use, kept for the life of the main window
// (screens mount its view and take it down; the document and selection stay).
import type { Editor } from '@tiptap/core';
import { EditorState } from '@tiptap/pm/state';
import type { JSONContent } from '@tiptap/core';
import { createChapterEditor, kEmptyChapter } from './schema';

let shared: Editor | null = null;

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
  // Marks for the editor's benchmark: each step of a load.
  performance.mark('chapter-load-start');
  const doc = editor.schema.nodeFromJSON(content);
  performance.mark('chapter-load-built');
  doc.check();
  performance.mark('chapter-load-checked');
  const state = EditorState.create({ schema: editor.schema, doc, plugins: editor.state.plugins });
  performance.mark('chapter-load-state');
  editor.view.updateState(state);
  performance.mark('chapter-load-view');
  // Listeners of the document (the footer's counts, the corrector) hear of the new text.
  editor.emit('update', { editor, transaction: state.tr, appendedTransactions: [] });
  performance.mark('chapter-load-heard');
}
