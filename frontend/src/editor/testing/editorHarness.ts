// A headless chapter editor for the tests (jsdom), and typing as the author does it.
import type { Editor, JSONContent } from '@tiptap/core';
import { createChapterEditor } from '../schema';

export function testEditor(content?: JSONContent): Editor {
  const editor = createChapterEditor(document.createElement('div'));
  if (content) editor.commands.setContent(content);
  return editor;
}

/** Types `text` one character at a time at the selection, as the engine hands each key to the page. */
export function type(editor: Editor, text: string): void {
  for (const ch of text) {
    const key = new InputEvent('beforeinput', { inputType: 'insertText', data: ch, bubbles: true, cancelable: true });
    editor.view.dom.dispatchEvent(key);
    if (!key.defaultPrevented) throw new Error(`the editor left "${ch}" to the engine`);
  }
}
