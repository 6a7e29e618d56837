// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { Editor } from '@tiptap/core';
import { testEditor, type } from './testing/editorHarness';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

describe('French quotation marks as typed', () => {
  it.each([
    ['opening mark then a space', '« ', '«\u00A0'],
    ['a space then the closing mark', 'a »', 'a\u00A0»'],
    ['a whole quotation', '« Bonjour »', '«\u00A0Bonjour\u00A0»'],
    ['a space typed later after the mark', '«a', '«a'],
    ['English quotation marks', '“ ok ”', '“ ok ”'],
    ['single guillemets', '‹ ok ›', '‹ ok ›'],
    ['colon, semicolon, question and exclamation marks are left as typed', 'a : b ; c ? d !', 'a : b ; c ? d !'],
  ])('%s', (_, typed, expected) => {
    editor = testEditor();
    type(editor, typed);
    expect(editor.state.doc.textContent).toBe(expected);
  });

  it('leaves pasted text untouched', () => {
    editor = testEditor();
    editor.commands.insertContent('« collé »');
    expect(editor.state.doc.textContent).toBe('« collé »');
  });

  it('keeps the marks of the text it rewrites', () => {
    editor = testEditor();
    editor.commands.toggleBold();
    type(editor, '« gras');
    expect(editor.getJSON().content![0].content).toEqual([{ type: 'text', marks: [{ type: 'bold' }], text: '«\u00A0gras' }]);
  });
});
