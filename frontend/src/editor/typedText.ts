// What the author types at the caret goes into the document as the editor's own transaction, not
// through the engine's editing: the engine keeps an undo step for every native insertion or
// deletion, and each step holds the nodes it touched (so the whole page they were in) for the life
// of the window, long after the page is gone. The editor has its own history; the engine's is
// never used. Composition (dead keys, input methods) and what the editor cannot map stay native.
import { Extension } from '@tiptap/core';
import { Mark } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

// The deletions the engine describes by the range it would remove.
const kDeletions = new Set([
  'deleteContentBackward',
  'deleteContentForward',
  'deleteWordBackward',
  'deleteWordForward',
  'deleteSoftLineBackward',
  'deleteSoftLineForward',
  'deleteHardLineBackward',
  'deleteHardLineForward',
]);

/** The document range of the engine's first target range, when it lies inside one textblock. */
function targetRange(view: EditorView, event: InputEvent): { from: number; to: number } | null {
  const [range] = event.getTargetRanges?.() ?? [];
  if (!range) return null;
  try {
    const from = view.posAtDOM(range.startContainer, range.startOffset);
    const to = view.posAtDOM(range.endContainer, range.endOffset);
    if (from >= to) return null;
    const doc = view.state.doc;
    const $from = doc.resolve(from);
    return $from.parent.isTextblock && $from.sameParent(doc.resolve(to)) ? { from, to } : null;
  } catch {
    return null;
  }
}

// Any white space that may end an address (a superset of what the link extension counts as one).
const kEndsInSpace = /[\0- \u00A0\u1680\u180E\u2000-\u2029\u202F\u205F\u3000\uFEFF]$/;

/** Answers whether the event was taken (its native effect prevented). */
function takeTyping(view: EditorView, event: InputEvent): boolean {
  if (event.isComposing || view.composing || !view.editable) return false;
  const { selection } = view.state;
  if (event.inputType === 'insertText') {
    const text = event.data;
    if (!text || !(selection instanceof TextSelection)) return false;
    event.preventDefault();
    // As the editor does for a key it inserts itself: its input rules see the text first.
    // An address becomes a link only once a space ends it: for any other key the link extension's
    // look back over the paragraph would find nothing, so it is not asked.
    const insert = () => {
      const tr = view.state.tr.insertText(text).scrollIntoView();
      return kEndsInSpace.test(text) ? tr : tr.setMeta('preventAutolink', true);
    };
    if (!view.someProp('handleTextInput', (f) => f(view, selection.from, selection.to, text, insert))) dispatchWrittenAhead(view, insert(), text);
    return true;
  }
  if (kDeletions.has(event.inputType) && selection.empty) {
    const range = targetRange(view, event);
    if (!range) return false;
    event.preventDefault();
    view.dispatch(view.state.tr.delete(range.from, range.to).scrollIntoView());
    return true;
  }
  return false;
}

// The editor's private parts this relies on: the page's text nodes know the part of the view
// that drew them, and the editor's watch on the page can be paused.
type DrawnText = Text & { pmViewDesc?: { node: unknown; dom: Node; nodeDOM?: Node } };
type Watched = EditorView & { domObserver?: { stopped(f: () => void): void } };

/**
 * Dispatches a typed key's transaction, its text first written into the page's own text node when
 * the editor would put it there (the text node before the caret, same marks, drawn as is). The
 * editor then finds that node already holding its new text and leaves it; otherwise it replaces the
 * node's whole text, which the engine lays out again from the paragraph's start, on every key.
 */
function dispatchWrittenAhead(view: EditorView, tr: Transaction, text: string): void {
  const { state } = view;
  const { $from, empty } = state.selection;
  const observer = (view as Watched).domObserver;
  const into = $from.textOffset > 0 ? $from.parent.child($from.index()) : $from.nodeBefore;
  const at = $from.textOffset > 0 ? $from.textOffset : (into?.nodeSize ?? 0);
  let dom: DrawnText | null = null;
  if (observer && empty && !state.storedMarks && into?.isText && !text.includes('\n') && Mark.sameSet($from.marks(), into.marks)) {
    const found = view.domAtPos($from.pos, -1);
    const drawn = found.node as DrawnText;
    const desc = drawn.nodeType === 3 ? drawn.pmViewDesc : undefined;
    if (desc && desc.node === into && desc.dom === drawn && found.offset === at && drawn.nodeValue === into.text) dom = drawn;
  }
  if (dom && observer) {
    const node = dom;
    observer.stopped(() => node.insertData(at, text));
  }
  try {
    view.dispatch(tr);
  } finally {
    // The node holds what the editor holds, whatever came of the transaction.
    const desc = dom?.pmViewDesc;
    if (dom && observer && dom.isConnected && desc && (desc.node as { text?: string }).text !== dom.nodeValue) {
      const node = dom;
      const held = (desc.node as { text?: string }).text ?? '';
      observer.stopped(() => (node.nodeValue = held));
    }
  }
}

export const TypedText = Extension.create({
  name: 'typedText',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('typedText'),
        props: { handleDOMEvents: { beforeinput: (view, event) => takeTyping(view, event as InputEvent) } },
      }),
    ];
  },
});
