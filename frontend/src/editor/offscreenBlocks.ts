// Which blocks of the page may be skipped while out of sight (neither laid out nor painted), as
// node decorations: an attribute on each skipped block, which a fixed rule of editor.css styles.
// The engine keeps memory for every change of a style sheet's text (it is never given back), so
// the skipped blocks are marked on the blocks themselves, never by rewriting a sheet.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

interface Skipped {
  /** The first block (0-based) that may be skipped; null: none is. */
  first: number | null;
  decorations: DecorationSet;
}

const skippedKey = new PluginKey<Skipped>('offscreenBlocks');
const kNoneSkipped: Skipped = { first: null, decorations: DecorationSet.empty };

function skippedFromBlock(doc: PMNode, first: number | null): Skipped {
  if (first === null) return kNoneSkipped;
  const decorations: Decoration[] = [];
  doc.forEach((block, offset, index) => {
    if (index >= first) decorations.push(Decoration.node(offset, offset + block.nodeSize, { 'data-offscreen': 'skip' }));
  });
  return { first, decorations: DecorationSet.create(doc, decorations) };
}

// The blocks the selection touches are always drawn: the engine cannot place a caret in a block it
// has not laid out, and puts what is typed there at the block's start instead of at the caret.
function drawnAroundSelection(state: EditorState): DecorationSet | undefined {
  const skipped = skippedKey.getState(state);
  if (!skipped || skipped.first === null) return skipped?.decorations;
  const under = skipped.decorations.find(state.selection.from, state.selection.to);
  return under.length === 0 ? skipped.decorations : skipped.decorations.remove(under);
}

export const OffscreenBlocks = Extension.create({
  name: 'offscreenBlocks',
  addProseMirrorPlugins() {
    return [
      new Plugin<Skipped>({
        key: skippedKey,
        state: {
          init: () => kNoneSkipped,
          apply(tr, skipped) {
            const first = tr.getMeta(skippedKey) as number | null | undefined;
            if (first !== undefined) return skippedFromBlock(tr.doc, first);
            // Typed while skipping: the marks follow their blocks; new blocks are drawn.
            if (!tr.docChanged || skipped.first === null) return skipped;
            return { first: skipped.first, decorations: skipped.decorations.map(tr.mapping, tr.doc) };
          },
        },
        props: { decorations: drawnAroundSelection },
      }),
    ];
  },
});

/** `tr` made to skip the blocks from the `first` (0-based) on while out of sight; null: none. */
export function skipBlocksFrom(tr: Transaction, first: number | null): Transaction {
  return tr.setMeta(skippedKey, first).setMeta('addToHistory', false);
}

/** The first block that may be skipped in `state`, or null when the whole text is drawn. */
export function skippedFrom(state: EditorState): number | null {
  return skippedKey.getState(state)?.first ?? null;
}
