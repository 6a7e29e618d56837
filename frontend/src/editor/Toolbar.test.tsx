// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, expect, it } from 'vitest';
import type { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { Toolbar } from './Toolbar';
import { testEditor, type } from './testing/editorHarness';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | undefined;
let editor: Editor | undefined;
afterEach(() => {
  act(() => root?.unmount());
  editor?.destroy();
  document.body.innerHTML = '';
});

function shown(content: object): Editor {
  const e = testEditor(content);
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() =>
    root!.render(
      <Toolbar editor={e} panel={null} togglePanel={() => {}} showGhostwriter={false} showCompanion={false} showCorrector={false} showIndentNotice={null} saving={false} readOnly={false} notSaved={false} onSave={() => {}} />,
    ),
  );
  return e;
}

const pressed = () => ['tb-paragraph', 'tb-bold', 'tb-align-left', 'tb-align-center', 'tb-bullet-list', 'tb-h1'].filter((id) => document.getElementById(id)?.getAttribute('aria-pressed') === 'true');
/** The position `offset` characters into the first text node holding `text`. */
function posIn(e: Editor, text: string, offset: number): number {
  let at = -1;
  e.state.doc.descendants((node, pos) => {
    if (at < 0 && node.isText && node.text!.includes(text)) at = pos + node.text!.indexOf(text) + offset;
  });
  return at;
}
const caretAt = (e: Editor, pos: number) => act(() => void e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, pos))));

it('shows the formats at the caret as it moves, as marks are chosen for the next keys, and while typing', () => {
  editor = shown({
    type: 'doc',
    content: [
      { type: 'heading', attrs: { level: 1, textAlign: 'center' }, content: [{ type: 'text', text: 'Titre' }] },
      { type: 'paragraph', content: [{ type: 'text', text: 'dit ' }, { type: 'text', marks: [{ type: 'bold' }], text: 'fort' }, { type: 'text', text: ' puis' }] },
      { type: 'bulletList', content: [{ type: 'listItem', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'point' }] }] }] },
    ],
  });
  const e = editor;
  caretAt(e, posIn(e, 'Titre', 2));
  expect(pressed()).toEqual(['tb-align-center', 'tb-h1']);
  // Into the list, from a paragraph alike but for the list around it.
  caretAt(e, posIn(e, 'dit', 2));
  expect(pressed()).toEqual(['tb-paragraph']);
  caretAt(e, posIn(e, 'point', 2));
  expect(pressed()).toEqual(['tb-paragraph', 'tb-bullet-list']);
  // Within one paragraph: outside, then inside the bold word.
  caretAt(e, posIn(e, 'dit', 2));
  expect(pressed()).toEqual(['tb-paragraph']);
  caretAt(e, posIn(e, 'fort', 2));
  expect(pressed()).toEqual(['tb-paragraph', 'tb-bold']);
  // Typing in the bold word keeps its formats; bold let go for the next keys shows at once.
  act(() => type(e, 'xx'));
  expect(pressed()).toEqual(['tb-paragraph', 'tb-bold']);
  act(() => void e.commands.toggleBold());
  expect(pressed()).toEqual(['tb-paragraph']);
  // A format given to the block the caret is in (a change of the text, which ends the choice).
  act(() => void e.commands.setTextAlign('center'));
  expect(pressed()).toEqual(['tb-paragraph', 'tb-bold', 'tb-align-center']);
  // Only the block's alignment changes under a caret in plain text.
  caretAt(e, posIn(e, 'puis', 2));
  expect(pressed()).toEqual(['tb-paragraph', 'tb-align-center']);
  act(() => void e.commands.setTextAlign('left'));
  expect(pressed()).toEqual(['tb-paragraph', 'tb-align-left']);
  // A selection over text in and out of bold.
  act(() => void e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, posIn(e, 'dit', 1), posIn(e, 'foxx', 2)))));
  expect(pressed()).toEqual(['tb-paragraph', 'tb-align-left']);
});
