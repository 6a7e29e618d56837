// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Editor, JSONContent } from '@tiptap/core';
import type { CorrectorAnswer } from '../api/service/types';
import { correctionKey } from './correctionHighlight';
import { buildRequest, changedParagraphs, CorrectorSession, docParagraphs, errorRanges, mergeRanges, type CorrectorError } from './corrector';
import { doc, para } from './testing/fixtures';
import { testEditor } from './testing/editorHarness';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

const spelling = (paragraphIndex: number, startIndex: number, endIndex: number) => ({ paragraphIndex, startIndex, endIndex, code: 'O', message: '', word: '' });
const none: CorrectorAnswer = { grammarErrors: [], spellingErrors: [] };

describe('paragraphs sent to the corrector', () => {
  it.each<[string, string[], string[], number[]]>([
    ['first check: all', [], ['a', 'b'], [0, 1]],
    ['one edited', ['a', 'b', 'c'], ['a', 'x', 'c'], [1]],
    ['a paragraph inserted: all', ['a', 'b'], ['a', '', 'b'], [0, 1, 2]],
    ['nothing changed', ['a', 'b'], ['a', 'b'], []],
  ])('%s', (_, previous, current, expected) => {
    expect(changedParagraphs(previous, current)).toEqual(expected);
  });

  it('checks only top-level textblocks: not lists, not quotes', () => {
    const d = testEditor(doc(
      para('un'),
      { type: 'bulletList', content: [{ type: 'listItem', content: [para('liste')] }] },
      { type: 'blockquote', content: [para('citation')] },
      { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'titre' }] },
      { type: 'codeBlock', content: [{ type: 'text', text: 'code' }] },
    ));
    editor = d;
    expect(docParagraphs(d.state.doc).map((p) => p.text)).toEqual(['un', 'titre', 'code', '']);
  });
});

describe('offsets to document positions', () => {
  // Each case: the document, the error as the service reports it (offsets in UTF-16 units of the
  // line sent), the word it must cover.
  const cases: Array<[string, JSONContent, ReturnType<typeof spelling>, string]> = [
    ['plain text', doc(para('Il était une fois')), spelling(1, 3, 8), 'était'],
    ['after an emoji', doc(para('Un 😀 maisson')), spelling(1, 6, 13), 'maisson'],
    ['after combining accents', doc(para('cafe\u0301 e\u0301te\u0301 maisson')), spelling(1, 12, 19), 'maisson'],
    ['second paragraph', doc(para('ok'), para('« la maisson »')), spelling(2, 5, 12), 'maisson'],
    ['after a list', doc({ type: 'bulletList', content: [{ type: 'listItem', content: [para('liste')] }] }, para('maisson')), spelling(1, 0, 7), 'maisson'],
    ['second line of a paragraph with a hard break', doc({ type: 'paragraph', content: [{ type: 'text', text: 'un 😀' }, { type: 'hardBreak' }, { type: 'text', text: 'la maisson' }] }), spelling(2, 3, 10), 'maisson'],
  ];

  it.each(cases)('%s', (_, content, reported, word) => {
    editor = testEditor(content);
    const paragraphs = docParagraphs(editor.state.doc);
    const texts = paragraphs.map((p) => p.text);
    const request = buildRequest(texts, changedParagraphs([], texts));
    let shown: CorrectorError[] = [];
    const session = new CorrectorSession({ send: async () => ({ grammarErrors: [], spellingErrors: [reported] }), currentTexts: () => texts, onErrors: (e) => (shown = e), onFailure: () => {} });
    session.check(texts);
    return Promise.resolve().then(() => {
      expect(request.text.split('\n').length).toBe(request.lines.length);
      const [range] = errorRanges(shown, paragraphs, editor!.state.doc.content.size);
      expect(editor!.state.doc.textBetween(range.from, range.to)).toBe(word);
    });
  });

  it('skips empty ranges and ranges past the document', () => {
    editor = testEditor(doc(para('abc')));
    const paragraphs = docParagraphs(editor.state.doc);
    const e = (startIndex: number, endIndex: number, paragraphIndex = 1): CorrectorError => ({ paragraphIndex, startIndex, endIndex, code: 'O', kind: 'spelling', message: '' });
    expect(errorRanges([e(2, 2), e(3, 1), e(0, 99), e(0, 1, 5), e(0, 3)], paragraphs, editor.state.doc.content.size)).toEqual([{ from: 1, to: 4, code: 'O' }]);
  });

  it('merges overlapping and touching ranges, codes once each in the order O, G, P, S', () => {
    expect(mergeRanges([
      { from: 10, to: 12, code: 'S' }, { from: 1, to: 5, code: 'P' }, { from: 3, to: 8, code: 'O' },
      { from: 8, to: 9, code: 'P' }, { from: 4, to: 6, code: 'G' }, { from: 20, to: 21, code: 'G' },
    ])).toEqual([{ from: 1, to: 9, codes: ['O', 'G', 'P'] }, { from: 10, to: 12, codes: ['S'] }, { from: 20, to: 21, codes: ['G'] }]);
  });
});

describe('the checks of one version', () => {
  function harness(texts: { now: string[] }) {
    const sent: string[] = [];
    const answers: Array<{ resolve: (a: CorrectorAnswer) => void; reject: (e: unknown) => void }> = [];
    const shown: CorrectorError[][] = [];
    const failures: unknown[] = [];
    const session = new CorrectorSession({
      send: (text) => {
        sent.push(text);
        return new Promise((resolve, reject) => answers.push({ resolve, reject }));
      },
      currentTexts: () => texts.now,
      onErrors: (e) => shown.push(e),
      onFailure: (e) => failures.push(e),
    });
    const check = (next: string[]) => {
      texts.now = next;
      session.check(next);
    };
    return { session, sent, answers, shown, failures, check };
  }
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it('sends every paragraph once after one is inserted, then only the one edited', async () => {
    const h = harness({ now: [] });
    h.check(['Le chat', 'dort']);
    h.answers[0].resolve(none);
    await flush();
    h.check(['Le chat', 'Nouveau', 'dort']);
    h.answers[1].resolve(none);
    await flush();
    h.check(['Le chat', 'Nouveau texte', 'dort']);
    expect(h.sent).toEqual(['Le chat\ndort', 'Le chat\nNouveau\ndort', 'Nouveau texte']);
  });

  it('files an answer under the document paragraphs; errors of other paragraphs stay', async () => {
    const h = harness({ now: [] });
    h.check(['Un maisson', 'deux', 'trois fotes']);
    h.answers[0].resolve({ grammarErrors: [{ paragraphIndex: 3, startIndex: 0, endIndex: 5, code: 'G', message: 'accord' }], spellingErrors: [spelling(1, 3, 10), spelling(3, 6, 11)] });
    await flush();
    h.check(['Un maisson', 'deux', 'trois fautes']);
    h.answers[1].resolve(none);
    await flush();
    expect(h.shown.at(-1)!.map((e) => [e.paragraphIndex, e.startIndex, e.code])).toEqual([[1, 3, 'O']]);
    // a paragraph count change drops everything filed
    h.check(['Un maisson', 'deux']);
    h.answers[2].resolve({ grammarErrors: [], spellingErrors: [spelling(1, 3, 10)] });
    await flush();
    expect(h.shown.at(-1)!.map((e) => e.paragraphIndex)).toEqual([1]);
  });

  it('drops an answer when a newer request started or the text changed meanwhile', async () => {
    const h = harness({ now: [] });
    h.check(['une fote']);
    h.check(['une fote de']);
    h.answers[0].resolve({ grammarErrors: [], spellingErrors: [spelling(1, 4, 8)] });
    await flush();
    expect(h.shown).toEqual([]);
    h.answers[1].resolve({ grammarErrors: [], spellingErrors: [spelling(1, 4, 8)] });
    await flush();
    expect(h.shown).toHaveLength(1);

    const texts = { now: [] as string[] };
    const g = harness(texts);
    g.check(['une fote']);
    texts.now = ['X une fote']; // the text moved on before its update was checked
    g.answers[0].resolve({ grammarErrors: [], spellingErrors: [spelling(1, 4, 8)] });
    await flush();
    expect(g.shown).toEqual([]);
  });

  it('a failed check remembers nothing, so the next sends those paragraphs again', async () => {
    const h = harness({ now: [] });
    h.check(['a', 'b']);
    h.answers[0].reject(new Error('down'));
    await flush();
    expect(h.failures).toHaveLength(1);
    h.check(['a', 'b']);
    expect(h.sent).toEqual(['a\nb', 'a\nb']);
  });

  it('sends no blank text, and counts it as an answer without errors', () => {
    const h = harness({ now: [] });
    h.check(['', '  ']);
    expect(h.sent).toEqual([]);
    expect(h.shown).toEqual([[]]);
  });

  it('after a reset, an answer on its way is ignored and everything is sent again', async () => {
    const h = harness({ now: [] });
    h.check(['a']);
    h.session.reset();
    h.answers[0].resolve({ grammarErrors: [], spellingErrors: [spelling(1, 0, 1)] });
    await flush();
    expect(h.shown).toEqual([]);
    h.check(['a']);
    expect(h.sent).toEqual(['a', 'a']);
  });
});

describe('decorations', () => {
  const errors = (list: Array<[number, number, number, string]>): CorrectorError[] =>
    list.map(([paragraphIndex, startIndex, endIndex, code]) => ({ paragraphIndex, startIndex, endIndex, code, kind: 'grammar', message: '' }));

  it('underlines each error in its code and badges each merged run; edits carry them along', () => {
    editor = testEditor(doc(para('une maisson bleu'), { type: 'bulletList', content: [{ type: 'listItem', content: [para('liste')] }] }));
    editor.commands.setCorrectionErrors(errors([[1, 4, 11, 'O'], [1, 4, 16, 'G']]));
    const set = () => correctionKey.getState(editor!.state)!;
    const found = set().find();
    const inline = found.filter((d) => d.from !== d.to);
    expect(inline.map((d) => [editor!.state.doc.textBetween(d.from, d.to), (d as unknown as { type: { attrs: { class: string } } }).type.attrs.class])).toEqual([
      ['maisson', 'correction-underline correction-O'],
      ['maisson bleu', 'correction-underline correction-G'],
    ]);
    const widgets = found.filter((d) => d.from === d.to);
    expect(widgets).toHaveLength(1);
    expect(widgets[0].from).toBe(17);
    editor.view.dom.ownerDocument.body.appendChild(editor.view.dom);
    const badges = [...editor.view.dom.querySelectorAll('.correction-badge')].map((b) => b.className);
    expect(badges).toEqual(['correction-badge correction-badge-O', 'correction-badge correction-badge-G']);
    // typing before the error moves the underline with the word
    editor.commands.insertContentAt(1, 'Oh ');
    const moved = set().find().filter((d) => d.from !== d.to)[0];
    expect(editor.state.doc.textBetween(moved.from, moved.to)).toBe('maisson');
  });

  it('never underlines text inside a list', () => {
    editor = testEditor(doc({ type: 'bulletList', content: [{ type: 'listItem', content: [para('maisson')] }] }));
    editor.commands.setCorrectionErrors(errors([[1, 0, 7, 'O']]));
    const found = correctionKey.getState(editor.state)!.find();
    expect(found.every((d) => !editor!.state.doc.textBetween(d.from, d.to).includes('maisson'))).toBe(true);
  });

  it('is not dispatched as an editor update', () => {
    editor = testEditor(doc(para('abc')));
    const onUpdate = vi.fn();
    editor.on('update', onUpdate);
    editor.commands.setCorrectionErrors([]);
    expect(onUpdate).not.toHaveBeenCalled();
  });
});
