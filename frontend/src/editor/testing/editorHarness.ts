// A headless chapter editor for the tests (jsdom), and typing as the author does it.
import type { Editor, JSONContent } from '@tiptap/core';
import { createChapterEditor } from '../schema';

export function testEditor(content?: JSONContent): Editor {
  const editor = createChapterEditor(document.createElement('div'));
  if (content) editor.commands.setContent(content);
  return editor;
}

/** Types `text` one character at a time at the selection, through the input rules. */
export function type(editor: Editor, text: string): void {
  const view = editor.view;
  for (const ch of text) {
    const { from, to } = view.state.selection;
    const handled = view.someProp('handleTextInput', (f) => f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)));
    if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
  }
}
