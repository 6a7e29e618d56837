// Documents for the editor's tests: one holding every node and mark of the chapter format.
import type { JSONContent } from '@tiptap/core';

const link = { type: 'link', attrs: { href: 'https://example.org/', target: '_blank', rel: 'noopener noreferrer nofollow', class: null, title: null } };

export const kEveryNodeAndMark: JSONContent = {
  type: 'doc',
  content: [
    { type: 'heading', attrs: { level: 1, textAlign: 'center' }, content: [{ type: 'text', text: 'Chapitre premier' }] },
    {
      type: 'paragraph',
      attrs: { textAlign: 'justify' },
      content: [
        { type: 'text', text: '«\u00A0Bonjour\u00A0», dit-elle. ' },
        { type: 'text', marks: [{ type: 'bold' }], text: 'gras' },
        { type: 'text', text: ' ' },
        { type: 'text', marks: [{ type: 'italic' }], text: 'italique' },
        { type: 'text', text: ' ' },
        { type: 'text', marks: [{ type: 'underline' }], text: 'souligné' },
        { type: 'text', text: ' ' },
        { type: 'text', marks: [{ type: 'strike' }], text: 'barré' },
        { type: 'text', text: ' ' },
        { type: 'text', marks: [{ type: 'code' }], text: 'code' },
        { type: 'text', text: ' ' },
        { type: 'text', marks: [link], text: 'lien' },
        { type: 'hardBreak' },
        { type: 'text', marks: [{ type: 'bold' }, { type: 'italic' }], text: 'les deux' },
      ],
    },
    { type: 'heading', attrs: { level: 6, textAlign: null }, content: [{ type: 'text', text: 'Petit titre' }] },
    { type: 'blockquote', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'Une citation.' }] }] },
    {
      type: 'bulletList',
      content: [
        { type: 'listItem', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'un' }] }] },
        {
          type: 'listItem',
          content: [
            { type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'deux' }] },
            { type: 'orderedList', attrs: { start: 3, type: null }, content: [{ type: 'listItem', content: [{ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text: 'trois' }] }] }] },
          ],
        },
      ],
    },
    { type: 'codeBlock', attrs: { language: null }, content: [{ type: 'text', text: 'ligne 1\nligne 2' }] },
    { type: 'horizontalRule' },
    { type: 'paragraph', attrs: { textAlign: 'right' }, content: [{ type: 'text', text: 'Fin.' }] },
  ],
};

/** A paragraph node of plain text. */
export const para = (text: string): JSONContent => ({ type: 'paragraph', attrs: { textAlign: null }, content: text ? [{ type: 'text', text }] : [] });
export const doc = (...content: JSONContent[]): JSONContent => ({ type: 'doc', content });
