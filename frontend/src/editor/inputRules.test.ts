// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { Editor, JSONContent } from '@tiptap/core';
import { createChapterEditor } from './schema';
import { testEditor, type } from './testing/editorHarness';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

const text = (t: string, marks?: string[]): JSONContent => (marks ? { type: 'text', text: t, marks: marks.map((m) => ({ type: m })) } : { type: 'text', text: t });

describe('what typing turns into', () => {
  // Each rewrite the editor makes of typed text, with the first block it leaves.
  it.each<[string, string, JSONContent]>([
    ['bold between stars', 'a **gras** ', { type: 'paragraph', content: [text('a '), text('gras', ['bold']), text(' ')] }],
    ['italic between underscores', 'a _penché_ ', { type: 'paragraph', content: [text('a '), text('penché', ['italic']), text(' ')] }],
    ['struck between tildes', 'a ~~barré~~ ', { type: 'paragraph', content: [text('a '), text('barré', ['strike']), text(' ')] }],
    ['code between back quotes', 'a `x` ', { type: 'paragraph', content: [text('a '), text('x', ['code']), text(' ')] }],
    ['a heading', '## Titre', { type: 'heading', attrs: { level: 2, textAlign: null }, content: [text('Titre')] }],
    ['a quotation block', '> cité', { type: 'blockquote', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [text('cité')] }] }],
    ['a list', '- un', { type: 'bulletList', content: [{ type: 'listItem', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [text('un')] }] }] }],
    ['a numbered list', '1. un', { type: 'orderedList', attrs: { start: 1, type: null }, content: [{ type: 'listItem', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [text('un')] }] }] }],
    ['French quotation marks', '« oui »', { type: 'paragraph', attrs: { textAlign: null }, content: [text('«\u00A0oui\u00A0»')] }],
    ['plain text', 'la nuit tombe', { type: 'paragraph', attrs: { textAlign: null }, content: [text('la nuit tombe')] }],
  ])('%s', (_, typed, first) => {
    editor = testEditor();
    type(editor, typed);
    expect(editor.getJSON().content![0]).toMatchObject(first);
  });

  it('a separator line', () => {
    editor = testEditor();
    type(editor, '---');
    expect(editor.getJSON().content![0].type).toBe('horizontalRule');
  });

  it('a code block when Enter follows three back quotes', () => {
    editor = testEditor();
    type(editor, '```');
    editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(editor.getJSON().content![0].type).toBe('codeBlock');
  });

  it('undoes a rewrite with the first key back, leaving what was typed', () => {
    editor = testEditor();
    type(editor, '« ');
    expect(editor.state.doc.textContent).toBe('«\u00A0');
    editor.commands.undoInputRule();
    expect(editor.state.doc.textContent).toBe('« ');
  });
});

describe('the window\'s editor across screens', () => {
  it('does not gather listeners each time its page is put up and taken down', () => {
    editor = createChapterEditor();
    const listeners = () => Object.values((editor as unknown as { callbacks: Record<string, unknown[]> }).callbacks).reduce((n, l) => n + l.length, 0);
    editor.mount(document.createElement('div'));
    editor.unmount();
    const once = listeners();
    for (let i = 0; i < 5; i++) {
      editor.mount(document.createElement('div'));
      editor.unmount();
    }
    expect(listeners()).toBe(once);
  });
});
