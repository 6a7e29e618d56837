// @vitest-environment jsdom
import * as pmView from '@tiptap/pm/view';
import type { Slice, ResolvedPos } from '@tiptap/pm/model';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Editor, JSONContent } from '@tiptap/core';
import { caretInSight, characterCount, isBlank, kEmptyChapter, kLater, listStart, parseChapterContent } from './schema';
import listStarts from './testing/list-starts.json?raw';
import { loadDocument } from './sharedEditor';
import { type } from './testing/editorHarness';
import { doc, kEveryNodeAndMark, para } from './testing/fixtures';

// What the view does with a paste (exported for tests, untyped).
const parseFromClipboard = (pmView as unknown as {
  __parseFromClipboard: (view: pmView.EditorView, text: string, html: string, plain: boolean, $at: ResolvedPos) => Slice | null;
}).__parseFromClipboard;
import { testEditor } from './testing/editorHarness';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

describe('the chapter format', () => {
  it('names every node and mark and their attributes as the stored documents do', () => {
    editor = testEditor();
    // The attribute that carries a later release's attributes is the model's own: never stored.
    const stored = (attrs: Record<string, unknown> = {}) => Object.fromEntries(Object.entries(attrs).filter(([name]) => name !== kLater));
    const nodes = Object.fromEntries(Object.values(editor.schema.nodes).map((n) => [n.name, Object.keys(stored(n.spec.attrs)).sort()]));
    expect(nodes).toEqual({
      doc: [], paragraph: ['textAlign'], heading: ['level', 'textAlign'], blockquote: [], bulletList: [], orderedList: ['start', 'type'],
      listItem: [], codeBlock: ['language'], horizontalRule: [], hardBreak: [], text: [],
    });
    const marks = Object.fromEntries(Object.values(editor.schema.marks).map((m) => [m.name, stored(m.spec.attrs)]));
    expect(Object.keys(marks).sort()).toEqual(['bold', 'code', 'italic', 'link', 'strike', 'underline']);
    expect(Object.fromEntries(Object.entries(marks.link).map(([k, v]) => [k, (v as { default: unknown }).default]))).toEqual({
      href: null, target: '_blank', rel: 'noopener noreferrer nofollow', class: null, title: null,
    });
    expect(editor.schema.marks.code.spec.excludes).toBe('_');
  });

  it('loads a document with every node and mark and gives back the same JSON', () => {
    editor = testEditor(kEveryNodeAndMark);
    expect(editor.getJSON()).toEqual(kEveryNodeAndMark);
  });

  it('writes defaults in full: an empty chapter, a new heading, a new link', () => {
    editor = testEditor();
    expect(editor.getJSON()).toEqual({ type: 'doc', content: [{ type: 'paragraph', attrs: { textAlign: null } }] });
    editor.commands.setContent(doc(para('Titre')));
    editor.chain().selectAll().setHeading({ level: 2 }).setLink({ href: 'https://example.org/' }).run();
    const heading = editor.getJSON().content![0];
    expect(heading.attrs).toEqual({ level: 2, textAlign: null });
    expect(heading.content![0].marks).toEqual([{ type: 'link', attrs: { href: 'https://example.org/', target: '_blank', rel: 'noopener noreferrer nofollow', class: null, title: null } }]);
  });

  it('keeps a trailing empty paragraph after a last node of another kind', () => {
    editor = testEditor(doc(para('a'), { type: 'horizontalRule' }));
    const content = editor.getJSON().content!;
    expect(content.map((n) => n.type)).toEqual(['paragraph', 'horizontalRule', 'paragraph']);
  });
});

describe("a later release's attributes on the nodes and marks this editor knows", () => {
  const link = { type: 'link', attrs: { href: 'https://exemple.fr/', target: '_blank', rel: 'noopener noreferrer nofollow', class: null, title: null, hreflang: 'fr' } };
  const later = (): JSONContent => ({
    type: 'doc',
    content: [
      { type: 'heading', attrs: { level: 2, textAlign: null, id: 'arrivee' }, content: [{ type: 'text', text: 'Arrivée' }] },
      { type: 'paragraph', attrs: { textAlign: null, indent: 2, lineSpacing: 1.5 }, content: [{ type: 'text', text: 'Le quai', marks: [link] }] },
      // An attribute of the carrier's own name is one more of them.
      { type: 'paragraph', attrs: { textAlign: 'right', [kLater]: { x: 1 } }, content: [{ type: 'text', text: 'fin', marks: [{ type: 'bold', attrs: { weight: 700 } }] }] },
    ],
  });

  it('come back as they were, through a load, the typing of a letter, an alignment and a split', () => {
    editor = testEditor();
    loadDocument(editor, later());
    expect(editor.getJSON()).toEqual(later());
    // A draft of it compares equal to the loaded text.
    expect(editor.schema.nodeFromJSON(later()).eq(editor.state.doc)).toBe(true);
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize + 1 + 'Le quai'.length);
    type(editor, 's');
    editor.commands.setTextAlign('justify');
    editor.commands.setTextSelection(1 + 'Arrivée'.length);
    editor.commands.splitBlock();
    const want = later().content!;
    const content = editor.getJSON().content!;
    // A block begun at the heading's end does not take its id.
    expect(content[0]).toEqual(want[0]);
    expect(content[1]).toEqual({ type: 'paragraph', attrs: { textAlign: null } });
    expect(content[2]).toEqual({ type: 'paragraph', attrs: { textAlign: 'justify', indent: 2, lineSpacing: 1.5 }, content: [{ type: 'text', text: 'Le quais', marks: [link] }] });
    expect(content[3]).toEqual(want[2]);
    expect(JSON.stringify(editor.getJSON())).not.toContain(`"${kLater}":null`);
  });

  // Written as text: an object literal would take `__proto__` for its prototype.
  it.each(['constructor', 'toString', 'hasOwnProperty', '__proto__', 'valueOf'])('named like an object member (%s) are kept on a node and a mark', (name) => {
    const stored = `{"type":"doc","content":[{"type":"paragraph","attrs":{"textAlign":null,"${name}":{"x":1}},"content":[{"type":"text","marks":[{"type":"bold","attrs":{"${name}":"gras"}}],"text":"Le quai"}]}]}`;
    editor = testEditor();
    loadDocument(editor, JSON.parse(stored));
    expect(JSON.stringify(editor.getJSON())).toBe(stored);
    editor.commands.setTextSelection(1 + 'Le quai'.length);
    type(editor, 's');
    expect(JSON.stringify(editor.getJSON())).toBe(stored.replace('Le quai', 'Le quais'));
    // Nothing of it reached the objects' shared prototype.
    expect(Object.prototype.hasOwnProperty.call(Object.prototype, 'x')).toBe(false);
  });

  it('on text itself, which the model cannot hold, refuse the version (it opens to be read)', () => {
    editor = testEditor();
    expect(() => loadDocument(editor!, doc({ type: 'paragraph', content: [{ type: 'text', text: 'a', attrs: { lang: 'fr' } }] }))).toThrow(RangeError);
  });
});

// The same table numbers the exported lists (tests/export/rich_text_test.cpp).
describe("an ordered list's first number, from its start stored as any value", () => {
  const cases = (JSON.parse(listStarts) as { start: unknown; drawn: number }[]).map((c) => [JSON.stringify(c.start), c.start, c.drawn] as const);
  it.each(cases)('%s is drawn as %d, and stored as it came', (_, start, drawn) => {
    const stored = { type: 'doc', content: [{ type: 'orderedList', attrs: { start, type: null }, content: [{ type: 'listItem', content: [para('un')] }] }] };
    editor = testEditor();
    loadDocument(editor, stored);
    const ol = editor.view.dom.querySelector('ol')!;
    expect(Number(ol.getAttribute('start') ?? 1)).toBe(drawn);
    expect(listStart(start)).toBe(drawn);
    expect(editor.getJSON().content![0].attrs).toEqual({ start, type: null });
  });

  it('of a pasted list is read by the same rule', () => {
    editor = testEditor();
    editor.commands.setContent('<ol start="7abc"><li><p>sept</p></li></ol><ol start="abc"><li><p>un</p></li></ol>');
    expect(editor.getJSON().content!.filter((n) => n.type === 'orderedList').map((n) => n.attrs?.start)).toEqual([7, 1]);
  });
});

describe('characters count', () => {
  it.each<[string, JSONContent, number]>([
    ['the empty chapter', kEmptyChapter, 0],
    ['two paragraphs of two and one characters', doc(para('ab'), para('c')), 5],
    ['a hard break is one line feed', doc({ type: 'paragraph', content: [{ type: 'text', text: 'a' }, { type: 'hardBreak' }, { type: 'text', text: 'b' }] }), 3],
    // list, item and its paragraph each open a block; the page keeps a trailing empty paragraph
    ['nested blocks are separated too', doc(para('a'), { type: 'bulletList', content: [{ type: 'listItem', content: [para('b')] }] }), 1 + 2 + 2 + 2 + 1 + 2],
    ['UTF-16 units, not characters', doc(para('😀é\u0301')), 4],
    ['non-breaking spaces count', doc(para('«\u00A0a\u00A0»')), 5],
  ])('%s', (_, content, expected) => {
    editor = testEditor(content);
    expect(characterCount(editor)).toBe(expected);
  });
});

describe('blank page', () => {
  it.each<[string, JSONContent, boolean]>([
    ['the empty chapter', kEmptyChapter, true],
    ['white space in two paragraphs', doc(para(' \u00A0'), para('\t')), true],
    ['text after empty paragraphs', doc(para(''), para(' '), para('a')), false],
    ['text inside a list', doc({ type: 'bulletList', content: [{ type: 'listItem', content: [para('b')] }] }), false],
  ])('%s', (_, content, expected) => {
    editor = testEditor(content);
    expect(isBlank(editor.state.doc)).toBe(expected);
  });
});

describe('stored content', () => {
  it.each<[string, string, JSONContent | null]>([
    ['empty text is the empty chapter', '', kEmptyChapter],
    ['a document', JSON.stringify(doc(para('x'))), doc(para('x'))],
    ['not JSON', '{"type":"doc",', null],
    ['JSON that is no document', '[1,2]', null],
    ['another node at the top', '{"type":"paragraph"}', null],
  ])('%s', (_, content, expected) => {
    expect(parseChapterContent(content)).toEqual(expected);
  });
});

describe('pasted HTML', () => {
  it('is reduced to the schema: nothing that runs, loads or leaves survives', () => {
    editor = testEditor();
    const html =
      '<h2 style="text-align:center" onclick="alert(1)">T</h2><script>window.__ran = true</script>' +
      '<p style="color:red;text-align:right">a <img src="https://example.org/x.png" onerror="window.__ran=true"> b ' +
      '<a href="javascript:alert(1)">bad</a> <a href="https://example.org/" onmouseover="x()">good</a></p>' +
      '<iframe src="https://example.org/"></iframe><table><tr><td>cell</td></tr></table><span style="font-weight:bold">g</span>';
    const slice = parseFromClipboard(editor.view, '', html, false, editor.state.doc.resolve(1));
    const json = JSON.stringify(slice!.content.toJSON());
    const types = [...json.matchAll(/"type":"([^"]+)"/g)].map((m) => m[1]);
    const allowed = new Set([...Object.keys(editor.schema.nodes), ...Object.keys(editor.schema.marks)]);
    expect(types.every((t) => allowed.has(t))).toBe(true);
    expect(json).not.toMatch(/javascript|onerror|onclick|onmouseover|script|iframe|img|color/);
    expect(json).toContain('"href":"https://example.org/"');
    expect(json).toContain('"textAlign":"center"');
    expect(json).toContain('cell');
    expect((window as { __ran?: boolean }).__ran).toBeUndefined();
  });
});

describe('whether a key needs to scroll the page', () => {
  type Box = { top: number; bottom: number; left: number; right: number };
  // A page in a scroller whose client area is 100..700 down and 50..850 across; the caret's block
  // has the box `block`.
  const viewWith = (caret: Box, block: Box, scrolls = true, textHeight = 5000) => {
    editor = testEditor(doc(para('Le quai')));
    editor.commands.setTextSelection(4);
    const scroller = document.createElement('div');
    const page = document.createElement('div');
    scroller.appendChild(page);
    document.body.appendChild(scroller);
    if (scrolls) scroller.style.overflowY = 'auto';
    Object.defineProperties(scroller, {
      scrollHeight: { value: textHeight },
      clientHeight: { value: 600 },
      clientWidth: { value: 800 },
    });
    scroller.getBoundingClientRect = () => ({ top: 100, left: 50, bottom: 700, right: 850, width: 800, height: 600 }) as DOMRect;
    const drawn = document.createElement('p');
    drawn.getBoundingClientRect = () => block as DOMRect;
    const coordsAtPos = vi.fn(() => caret);
    const view = { state: editor.state, dom: page, coordsAtPos, nodeDOM: (pos: number) => (pos === 0 ? drawn : null) } as unknown as pmView.EditorView;
    return { view, coordsAtPos };
  };
  const inSightBlock = { top: 280, bottom: 340, left: 100, right: 800 };
  const tallBlock = { top: 80, bottom: 900, left: 100, right: 800 };

  it.each([
    ['in sight in a block in sight', { top: 300, bottom: 320, left: 400, right: 401 }, inSightBlock, true, true],
    ['in sight in a block partly out of sight', { top: 300, bottom: 320, left: 400, right: 401 }, tallBlock, true, true],
    ['below the scroller', { top: 690, bottom: 710, left: 400, right: 401 }, tallBlock, true, false],
    ['above it', { top: 90, bottom: 110, left: 400, right: 401 }, tallBlock, true, false],
    ['past its right edge', { top: 300, bottom: 320, left: 850, right: 851 }, { ...inSightBlock, right: 851 }, true, false],
    ['in a page in no scroller', { top: 300, bottom: 320, left: 400, right: 401 }, inSightBlock, false, false],
  ])('the caret %s', (_what, caret, block, scrolls, inSight) => {
    expect(caretInSight(viewWith(caret, block, scrolls).view)).toBe(inSight);
  });

  it('is in sight in a scroller whose text fits in it', () => {
    const { view } = viewWith({ top: 300, bottom: 320, left: 400, right: 401 }, inSightBlock, true, 600);
    expect(caretInSight(view)).toBe(true);
  });

  it('measures the caret only when its block is not wholly in sight', () => {
    const shown = viewWith({ top: 300, bottom: 320, left: 400, right: 401 }, inSightBlock);
    expect(caretInSight(shown.view)).toBe(true);
    expect(shown.coordsAtPos).not.toHaveBeenCalled();
    const tall = viewWith({ top: 300, bottom: 320, left: 400, right: 401 }, tallBlock);
    expect(caretInSight(tall.view)).toBe(true);
    expect(tall.coordsAtPos).toHaveBeenCalledTimes(1);
  });
});

describe('bringing the caret into sight after keys', () => {
  it('is checked once in the next frame, however many keys came before it, and not at all for a page gone by then', () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
    try {
      editor = testEditor(doc(para('Le quai')));
      const scroller = document.createElement('div');
      scroller.appendChild(editor.view.dom);
      document.body.appendChild(scroller);
      Object.defineProperties(scroller, { scrollHeight: { value: 5000 }, clientHeight: { value: 600 }, clientWidth: { value: 800 } });
      scroller.getBoundingClientRect = () => ({ top: 100, left: 50, bottom: 700, right: 850, width: 800, height: 600 }) as DOMRect;
      const coords = vi.spyOn(editor.view, 'coordsAtPos').mockReturnValue({ top: 300, bottom: 320, left: 400, right: 401 });
      editor.view.focus();
      editor.commands.setTextSelection(8);
      frames.length = 0;
      type(editor, ' vide');
      expect(coords).not.toHaveBeenCalled();
      expect(frames).toHaveLength(1);
      frames.shift()!(0);
      expect(coords).toHaveBeenCalledTimes(1);
      // The next keys ask for the next frame; the page leaves before it comes.
      type(editor, '.');
      expect(frames).toHaveLength(1);
      scroller.remove();
      frames.shift()!(0);
      expect(coords).toHaveBeenCalledTimes(1);
    } finally {
      vi.unstubAllGlobals();
      document.body.innerHTML = '';
    }
  });
});
