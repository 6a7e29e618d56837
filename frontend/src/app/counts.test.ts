import { describe, expect, it } from 'vitest';
import { countParagraphs, countWords, documentCounts, documentText, parseDocument } from './counts';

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
