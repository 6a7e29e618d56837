// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { testEditor } from './testing/editorHarness';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

const doc = (...paragraphs: string[]) => ({
  type: 'doc',
  content: paragraphs.map((text) => ({ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] })),
});

/** A beforeinput as the engine sends it; `range` is the DOM range it would remove, if any. */
function input(e: Editor, inputType: string, init: { data?: string; range?: [Node, number, Node, number]; isComposing?: boolean } = {}) {
  const event = new InputEvent('beforeinput', { inputType, data: init.data ?? null, isComposing: init.isComposing ?? false, bubbles: true, cancelable: true });
  const r = init.range;
  Object.defineProperty(event, 'getTargetRanges', {
    value: () => (r ? [{ startContainer: r[0], startOffset: r[1], endContainer: r[2], endOffset: r[3], collapsed: false }] : []),
  });
  e.view.dom.dispatchEvent(event);
  return event.defaultPrevented;
}

const texts = (e: Editor) => { const out: string[] = []; e.state.doc.forEach((b) => out.push(b.textContent)); return out; };
const caretAt = (e: Editor, pos: number) => e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, pos)));
const textNode = (e: Editor, n: number) => e.view.dom.querySelectorAll('p')[n].firstChild!;

describe('typing goes into the document as the editor\'s own change', () => {
  it('inserts typed text at the caret, in order, and leaves the caret after it', () => {
    editor = testEditor(doc('Le port', 'La nuit'));
    caretAt(editor, 8); // the end of the first paragraph
    for (const ch of ' vide.') expect(input(editor, 'insertText', { data: ch })).toBe(true);
    expect(texts(editor)).toEqual(['Le port vide.', 'La nuit']);
    expect(editor.state.selection.from).toBe(14);
  });

  it('replaces a selection within a paragraph and keeps the marks typed into', () => {
    editor = testEditor({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', marks: [{ type: 'bold' }], text: 'gros mot' }] }] });
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 6, 9)));
    input(editor, 'insertText', { data: 'chat' });
    expect(editor.getJSON().content![0].content).toEqual([{ type: 'text', marks: [{ type: 'bold' }], text: 'gros chat' }]);
  });

  it('still runs the input rules on typed text', () => {
    editor = testEditor(doc(''));
    caretAt(editor, 1);
    for (const ch of '« Oui') input(editor, 'insertText', { data: ch });
    expect(editor.state.doc.textContent).toBe('«\u00A0Oui');
  });

  it('makes a typed address a link once a space ends it, and only the address', () => {
    editor = testEditor(doc(''));
    caretAt(editor, 1);
    for (const ch of 'Voir www.exemple.org puis') input(editor, 'insertText', { data: ch });
    expect(editor.getJSON().content![0].content).toEqual([
      { type: 'text', text: 'Voir ' },
      { type: 'text', marks: [{ type: 'link', attrs: expect.objectContaining({ href: 'http://www.exemple.org' }) }], text: 'www.exemple.org' },
      { type: 'text', text: ' puis' },
    ]);
  });

  it('removes the range the engine names for a deletion', () => {
    editor = testEditor(doc('Le vent tourne', 'Suite'));
    caretAt(editor, 10); // after "Le vent t"
    const text = textNode(editor, 0);
    expect(input(editor, 'deleteContentBackward', { range: [text, 8, text, 9] })).toBe(true);
    expect(texts(editor)).toEqual(['Le vent ourne', 'Suite']);
    expect(editor.state.selection.from).toBe(9);
  });

  it.each([
    ['a composition', 'insertText', { data: 'é', isComposing: true }],
    ['a deletion without a range', 'deleteContentBackward', {}],
    ['an input type the editor leaves to the engine', 'insertFromPaste', { data: 'x' }],
  ] as const)('leaves %s to the engine', (_, type, init) => {
    editor = testEditor(doc('Texte'));
    caretAt(editor, 6);
    expect(input(editor, type, init)).toBe(false);
    expect(texts(editor)).toEqual(['Texte']);
  });

  it('leaves a deletion across paragraphs to the editor\'s own keys', () => {
    editor = testEditor(doc('Un', 'Deux'));
    caretAt(editor, 5); // the start of the second paragraph
    expect(input(editor, 'deleteContentBackward', { range: [textNode(editor, 0), 2, textNode(editor, 1), 0] })).toBe(false);
    expect(texts(editor)).toEqual(['Un', 'Deux']);
  });
});

describe('a typed key on the page', () => {
  const bold = (text: string) => ({ type: 'text', text, marks: [{ type: 'bold' }] });
  const link = (text: string) => ({ type: 'text', text, marks: [{ type: 'link', attrs: { href: 'https://a.fr' } }] });
  const pageOf = (content: object) => {
    const fresh = testEditor(content as never);
    const html = fresh.view.dom.innerHTML;
    fresh.destroy();
    return html;
  };
  // Each: the paragraph's content, where the caret goes, what is done before typing, the keys.
  it.each<[string, object[], number, ((e: Editor) => void)?, string?]>([
    ['at the end of a paragraph', [{ type: 'text', text: 'abc' }], 4],
    ['inside a word', [{ type: 'text', text: 'abcdef' }], 3],
    ['at the end of bold text', [bold('gras'), { type: 'text', text: ' fin' }], 5],
    ['after bold, with bold turned off for the next keys', [bold('gras')], 5, (e) => e.commands.unsetBold()],
    ['at the end of a link, which does not take what follows', [{ type: 'text', text: 'voir ' }, link('ici')], 9],
    ['at the start of a paragraph', [{ type: 'text', text: 'abc' }], 1],
    ['a space that makes the address before it a link', [{ type: 'text', text: 'voir https://a.fr' }], 18, undefined, ' xy'],
    ['inside an underlined error', [{ type: 'text', text: 'une maisson bleu' }], 8, (e) => e.commands.setCorrectionErrors([{ paragraphIndex: 0, startIndex: 4, endIndex: 11, code: 'O', kind: 'grammar', message: '' }])],
  ])('%s: the page shows the document', (_, content, at, before, keys = 'xy') => {
    editor = testEditor({ type: 'doc', content: [{ type: 'paragraph', content }] });
    caretAt(editor, at);
    before?.(editor);
    for (const data of keys) input(editor, 'insertText', { data });
    expect(editor.state.doc.textContent).toContain(keys);
    if (!editor.view.dom.querySelector('.correction-underline')) expect(editor.view.dom.innerHTML).toBe(pageOf(editor.getJSON()));
    else expect(editor.view.dom.textContent).toBe(editor.state.doc.textContent);
  });

  it('goes into the text already drawn rather than redrawing the paragraph\'s whole text', () => {
    editor = testEditor(doc('la nuit tombe'));
    caretAt(editor, 14);
    const node = textNode(editor, 0);
    const nodeValue = Object.getOwnPropertyDescriptor(Node.prototype, 'nodeValue')!;
    let rewrites = 0;
    Object.defineProperty(node, 'nodeValue', { get: () => nodeValue.get!.call(node), set: (v) => { rewrites++; nodeValue.set!.call(node, v); } });
    input(editor, 'insertText', { data: ' ' });
    input(editor, 'insertText', { data: 'x' });
    expect(textNode(editor, 0)).toBe(node);
    expect(node.textContent).toBe('la nuit tombe x');
    expect(rewrites).toBe(0);
  });
});
