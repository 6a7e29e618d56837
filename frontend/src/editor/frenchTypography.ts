// French quotation marks take a non-breaking space inside them as the author types. Only typed
// text is rewritten (input rules never see pasted text), and only these two sequences.
import { Extension, InputRule } from '@tiptap/core';

export const kNbsp = '\u00A0';

/** The two rewrites, as (typed text ending) → (replacement). */
export const kFrenchQuoteRules: ReadonlyArray<{ find: RegExp; replace: string }> = [
  { find: /\u00AB\u0020$/, replace: `\u00AB${kNbsp}` },
  { find: /\u0020\u00BB$/, replace: `${kNbsp}\u00BB` },
];

export const FrenchTypography = Extension.create({
  name: 'frenchTypography',
  addInputRules() {
    return kFrenchQuoteRules.map(
      ({ find, replace }) =>
        new InputRule({
          find,
          handler: ({ state, range }) => {
            state.tr.insertText(replace, range.from, range.to);
          },
        }),
    );
  },
});
