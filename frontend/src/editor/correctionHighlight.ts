// The corrector's findings drawn over the text: a wavy underline per error in its code's colour and,
// after each run of overlapping errors, a superscript badge of their codes. Rebuilt when new errors
// are set, otherwise carried along with the author's edits.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import type { Node as PMNode } from '@tiptap/pm/model';
import { codeClass, docParagraphs, errorRanges, mergeRanges, type CorrectorError } from './corrector';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    correctionHighlight: {
      setCorrectionErrors: (errors: CorrectorError[]) => ReturnType;
    };
  }
}

export const correctionKey = new PluginKey<DecorationSet>('correctionHighlight');

function badge(codes: string[]): HTMLElement {
  const wrap = document.createElement('span');
  wrap.className = 'correction-badges';
  wrap.contentEditable = 'false';
  for (const code of codes) {
    const sup = document.createElement('sup');
    sup.className = `correction-badge correction-badge-${codeClass(code)}`;
    sup.textContent = code;
    wrap.appendChild(sup);
  }
  return wrap;
}

export function correctionDecorations(doc: PMNode, errors: readonly CorrectorError[]): DecorationSet {
  const ranges = errorRanges(errors, docParagraphs(doc), doc.content.size);
  const decorations = ranges.map((r) =>
    Decoration.inline(r.from, r.to, { class: `correction-underline correction-${codeClass(r.code)}` }),
  );
  for (const m of mergeRanges(ranges)) {
    const codes = m.codes;
    decorations.push(Decoration.widget(m.to, () => badge(codes), { side: 1, key: `badge-${m.from}-${m.to}-${codes.join('')}`, ignoreSelection: true }));
  }
  return DecorationSet.create(doc, decorations);
}

export const CorrectionHighlight = Extension.create({
  name: 'correctionHighlight',
  addCommands() {
    return {
      setCorrectionErrors:
        (errors) =>
        ({ tr, dispatch }) => {
          if (dispatch) tr.setMeta(correctionKey, errors).setMeta('addToHistory', false);
          return true;
        },
    };
  },
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: correctionKey,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, set) {
            const errors = tr.getMeta(correctionKey) as CorrectorError[] | undefined;
            if (errors) return correctionDecorations(tr.doc, errors);
            return tr.docChanged ? set.map(tr.mapping, tr.doc) : set;
          },
        },
        props: {
          decorations: (state) => correctionKey.getState(state),
        },
      }),
    ];
  },
});
