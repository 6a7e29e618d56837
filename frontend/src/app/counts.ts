// The footer's counts of the shared editor's document.
import type { Node as PMNode } from '@tiptap/pm/model';

export interface Counts {
  words: number;
  pages: number;
  paragraphs: number;
}

const kWordsPerPage = 300;

// A word: a run of anything but white space, apostrophes and hyphens.
const kWord = /[^\s'-]+/g;

/** Words: apostrophes and hyphens split words; runs of white space count once. */
export function countWords(text: string): number {
  // Counted in place: a long text opens with its count, which copies of it would slow.
  let words = 0;
  kWord.lastIndex = 0;
  while (kWord.test(text)) words += 1;
  return words;
}

interface DocNode {
  type?: string;
  text?: string;
  content?: DocNode[];
}

function nodeText(node: DocNode): string {
  return (node.text ?? '') + (node.content ?? []).map(nodeText).join('');
}

/** Paragraph nodes anywhere in the document whose text is not blank. */
export function countParagraphs(doc: unknown): number {
  let count = 0;
  const walk = (node: DocNode) => {
    if (node.type === 'paragraph' && nodeText(node).trim() !== '') count += 1;
    for (const child of node.content ?? []) walk(child);
  };
  if (doc && typeof doc === 'object') walk(doc as DocNode);
  return count;
}

interface BlockCounts {
  words: number;
  paragraphs: number;
}

// Per node, by identity: an edit makes new nodes only along its own path, so a recount after a key
// counts the changed block and reads every other one from here.
const countedBlocks = new WeakMap<PMNode, BlockCounts>();

function blockCounts(node: PMNode): BlockCounts {
  const known = countedBlocks.get(node);
  if (known) return known;
  const counts = { words: 0, paragraphs: 0 };
  if (node.isTextblock) {
    // Words never run across blocks nor across a line break: each block counts alone.
    const text = node.textBetween(0, node.content.size, undefined, '\n');
    counts.words = countWords(text);
    if (node.type.name === 'paragraph' && text.trim() !== '') counts.paragraphs = 1;
  } else {
    node.forEach((child) => {
      const c = blockCounts(child);
      counts.words += c.words;
      counts.paragraphs += c.paragraphs;
    });
  }
  countedBlocks.set(node, counts);
  return counts;
}

/** The counts of an editor's document: the same as of its text and JSON, without making either. */
export function editorCounts(doc: PMNode): Counts {
  const { words, paragraphs } = blockCounts(doc);
  return { words, pages: Math.ceil(words / kWordsPerPage), paragraphs };
}

export function documentCounts(text: string, doc: unknown): Counts {
  const words = countWords(text);
  return { words, pages: Math.ceil(words / kWordsPerPage), paragraphs: countParagraphs(doc) };
}

/** The plain text of a stored document, one line per block (the editor's own text when none is open). */
export function documentText(doc: unknown): string {
  if (!doc || typeof doc !== 'object') return '';
  return ((doc as DocNode).content ?? []).map(nodeText).join('\n');
}

/** A stored chapter content (JSON text) as a document; plain text becomes one paragraph. */
export function parseDocument(content: string): unknown {
  if (!content) return null;
  try {
    return JSON.parse(content);
  } catch {
    return { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: content }] }] };
  }
}
