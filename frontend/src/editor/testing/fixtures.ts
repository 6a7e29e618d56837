// Documents for the editor's tests: one holding every node and mark of the chapter format,
// French quotation marks and a long paragraph.
import type { JSONContent } from '@tiptap/core';
import documentJson from './chapter-document.json?raw';

// The stored-format fixture (also read by the browser test that saves and exports it).
export const kEveryNodeAndMark: JSONContent = JSON.parse(documentJson);

/** A paragraph node of plain text. */
export const para = (text: string): JSONContent => ({ type: 'paragraph', attrs: { textAlign: null }, content: text ? [{ type: 'text', text }] : [] });
export const doc = (...content: JSONContent[]): JSONContent => ({ type: 'doc', content });
