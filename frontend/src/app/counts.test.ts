import { getSchema, getText, getTextSerializersFromSchema } from '@tiptap/core';
import { Node as PMNode } from '@tiptap/pm/model';
import { EditorState } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { chapterExtensions } from '../editor/schema';
import { countParagraphs, countWords, documentCounts, documentText, editorCounts, parseDocument } from './counts';

describe('countWords', () => {
  it.each([
    ['', 0],
    ['   \n\t ', 0],
    ['Il était une fois', 4],
    ["l'homme", 2],
    ['peut-être demain', 3],
    ['  deux   mots  ', 2],
    ["aujourd'hui -- rien", 3],
    ['ligne\nsuivante\t\tfin', 3],
    ['«\u00A0Bonjour\u00A0», dit-elle', 5],
    ['fin\u202F!', 2],
  ])('%j has %i words', (text, words) => {
    expect(countWords(text)).toBe(words);
  });
});

const para = (text: string) => ({ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] });

it('counts only paragraphs with text, nested ones included', () => {
  const doc = {
    type: 'doc',
    content: [para('Un.'), para(''), para('   '), { type: 'heading', content: [{ type: 'text', text: 'Titre' }] }, { type: 'blockquote', content: [para('Cité.')] }],
  };
  expect(countParagraphs(doc)).toBe(2);
});

it.each([
  { words: 0, pages: 0 },
  { words: 1, pages: 1 },
  { words: 300, pages: 1 },
  { words: 301, pages: 2 },
])('$words words make $pages pages', ({ words, pages }) => {
  expect(documentCounts(Array(words).fill('mot').join(' '), null).pages).toBe(pages);
});

it('a stored chapter counts from its document; plain text is one paragraph', () => {
  const stored = JSON.stringify({ type: 'doc', content: [para("C'était l'aube."), para('Fin.')] });
  const doc = parseDocument(stored);
  expect(documentCounts(documentText(doc), doc)).toEqual({ words: 5, pages: 1, paragraphs: 2 });
  const plain = parseDocument('juste du texte');
  expect(documentCounts(documentText(plain), plain)).toEqual({ words: 3, pages: 1, paragraphs: 1 });
});

describe('the counts of an editor document', () => {
  const schema = getSchema(chapterExtensions());
  const serializers = getTextSerializersFromSchema(schema);
  const fromText = (node: PMNode) => documentCounts(getText(node, { textSerializers: serializers }), node.toJSON());
  const text = (t: string, marks?: { type: string }[]) => ({ type: 'text', text: t, ...(marks ? { marks } : {}) });
  const block = (type: string, ...content: object[]) => ({ type, content });
  const docs: Record<string, object> = {
    'paragraphs, blank ones, a heading': block('doc', para("C'était l'aube."), para(''), para('   '), { type: 'heading', attrs: { level: 2 }, content: [text('Le titre')] }),
    'a word split across marks, a line break': block('doc', block('paragraph', text('gr'), text('and', [{ type: 'bold' }]), { type: 'hardBreak' }, text('peut-être'))),
    'a break alone, a rule': block('doc', block('paragraph', { type: 'hardBreak' }), { type: 'horizontalRule' }, para('fin')),
    'nested lists and a quote': block('doc', block('bulletList', block('listItem', para('un deux'), block('orderedList', block('listItem', para('trois'))))), block('blockquote', para('cité ici'), para(''))),
  };

  it.each(Object.entries(docs))('%s count as their text and JSON do', (_, json) => {
    const node = PMNode.fromJSON(schema, json);
    expect(editorCounts(node)).toEqual(fromText(node));
  });

  it('a recount after edits sees each edit', () => {
    const paragraphs = Array.from({ length: 50 }, (_, i) => para(`paragraphe numéro ${i}`));
    let state = EditorState.create({ schema, doc: PMNode.fromJSON(schema, block('doc', ...paragraphs)) });
    expect(editorCounts(state.doc)).toEqual(fromText(state.doc));
    const middle = state.doc.child(0).nodeSize * 25 + 3;
    const edits = [
      (s: EditorState) => s.tr.insertText(' encore trois mots', middle),
      (s: EditorState) => s.tr.delete(1, s.doc.child(0).nodeSize - 1),
      (s: EditorState) => s.tr.delete(0, s.doc.child(0).nodeSize + s.doc.child(1).nodeSize),
      (s: EditorState) => s.tr.insertText("l'", s.doc.content.size - 2),
    ];
    for (const edit of edits) {
      state = state.apply(edit(state));
      expect(editorCounts(state.doc)).toEqual(fromText(state.doc));
    }
  });
});
