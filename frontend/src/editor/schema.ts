// The chapter document's editor set. The stored chapter content is this editor's JSON: the back
// end's export, the synchronisation and the service read it, so node and mark names and their
// attributes must not drift (see schema.test.ts).
import { Editor, Extension, getExtensionField, getSchemaTypeByName, sortExtensions, type AnyConfig, type Extensions, type InputRule, type JSONContent } from '@tiptap/core';
import type { Plugin } from '@tiptap/pm/state';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { StarterKit } from '@tiptap/starter-kit';
import { OrderedList } from '@tiptap/extension-list';
import { TextAlign } from '@tiptap/extension-text-align';
import { CorrectionHighlight } from './correctionHighlight';
import { FrenchTypography } from './frenchTypography';
import { OffscreenBlocks } from './offscreenBlocks';
import { TypedText } from './typedText';

/** The document of a chapter never written. */
export const kEmptyChapter: JSONContent = { type: 'doc', content: [{ type: 'paragraph', content: [] }] };

const kLeastStart = -(2 ** 31);
const kMostStart = 2 ** 31 - 1;

/**
 * The number an ordered list's first item is drawn with, from its stored `start` of any kind: a
 * number's integer part; a text's leading integer (after ASCII white space, with an optional
 * sign), as a page reads an `<ol start>`; 1 for anything else or outside 32 bits. The export
 * numbers lists by the same rule (src/export/rich_text.cpp).
 */
export function listStart(start: unknown): number {
  let value: number;
  if (typeof start === 'number') value = Math.trunc(start);
  else if (typeof start === 'string') {
    const leading = /^[ \t\n\f\r]*([+-]?)([0-9]+)/.exec(start);
    if (!leading) return 1;
    const digits = leading[2].replace(/^0+(?=.)/, '');
    // Past eleven digits it is out of range (and a number would lose digits).
    value = digits.length > 11 ? NaN : Number(leading[1] + digits);
  } else return 1;
  return Number.isFinite(value) && value >= kLeastStart && value <= kMostStart ? value + 0 : 1;
}

// An ordered list is drawn from its start by that rule, not by the page's own reading of whatever
// is stored; a pasted list's start is read by it too.
const ChapterOrderedList = OrderedList.extend({
  addAttributes() {
    const parent = this.parent?.() ?? {};
    return {
      ...parent,
      start: {
        ...parent.start,
        parseHTML: (element: HTMLElement) => (element.hasAttribute('start') ? listStart(element.getAttribute('start')) : 1),
        renderHTML: (attrs: Record<string, unknown>) => ({ start: listStart(attrs.start) }),
      },
    };
  },
});

/** The standard set with alignment on headings and paragraphs. */
function baseExtensions(): Extensions {
  return [
    StarterKit.configure({
      heading: { levels: [1, 2, 3, 4, 5, 6] },
      undoRedo: { depth: 100, newGroupDelay: 500 },
      // A click in the page never leaves the application window.
      link: { openOnClick: false },
      orderedList: false,
    }),
    ChapterOrderedList,
    TextAlign.configure({ types: ['heading', 'paragraph'], alignments: ['left', 'center', 'right', 'justify'] }),
    LaterAttributes,
  ];
}

// A later release may give the nodes and marks this editor knows attributes of their own (a
// paragraph's indent, a heading's id, a link's language). The editor's model keeps only the
// attributes it declares, so the first save would drop them. Each node and mark type declares
// one more attribute, never drawn, that holds the others as they came; the JSON the editor gives
// has them back in place of it. A new block made by splitting one does not take them.
export const kLater = 'laterAttrs';
type JsonObject = Record<string, unknown>;
const isObject = (v: unknown): v is JsonObject => typeof v === 'object' && v !== null && !Array.isArray(v);
// Attribute sets without a prototype, read by their own names only: an attribute may be named like
// one of an object's members (`constructor`, `__proto__`) and must be kept as any other.
const bare = (): JsonObject => Object.create(null) as JsonObject;

const LaterAttributes = Extension.create({
  name: 'laterAttributes',
  addGlobalAttributes() {
    return [{ types: '*', attributes: { [kLater]: { default: null, rendered: false, keepOnSplit: false } } }];
  },
  onBeforeCreate() {
    carryLaterAttributes(this.editor);
  },
});

/**
 * The editor's schema reads a node or mark's undeclared attributes into the carrying attribute,
 * and its JSON puts them back. Every reading of JSON goes through the schema's two readers (a
 * version loaded, a draft compared, content inserted), every writing through `getJSON`.
 */
function carryLaterAttributes(editor: Editor): void {
  const { schema } = editor;
  const declared = new Map<string, Set<string>>();
  for (const type of [...Object.values(schema.nodes), ...Object.values(schema.marks)])
    declared.set(type.name, new Set(Object.keys(type.spec.attrs ?? {}).filter((name) => name !== kLater)));
  const readNode = schema.nodeFromJSON;
  const readMark = schema.markFromJSON;
  schema.nodeFromJSON = (json: unknown) => readNode(withLaterCarried(json, declared));
  schema.markFromJSON = (json: unknown) => readMark(withLaterCarried(json, declared));
  const write = editor.getJSON.bind(editor);
  editor.getJSON = () => withLaterInPlace(write() as JSONContent) as ReturnType<typeof write>;
}

/** A node or mark's JSON with its undeclared attributes moved into the carrying one. */
function withLaterCarried<T>(json: T, declared: ReadonlyMap<string, ReadonlySet<string>>): T {
  if (!isObject(json) || !isObject(json.attrs)) return json;
  const known = typeof json.type === 'string' ? declared.get(json.type) : undefined;
  // A type the editor does not know is refused by the schema itself.
  if (!known) return json;
  let later: JsonObject | null = null;
  const attrs = bare();
  for (const [name, value] of Object.entries(json.attrs)) {
    if (known.has(name)) attrs[name] = value;
    else (later ??= bare())[name] = value;
  }
  if (later === null) return json;
  // The model has no attributes on text at all: such a version opens to be read only.
  if (json.type === 'text') throw new RangeError('attributes on a text node');
  attrs[kLater] = later;
  return { ...json, attrs } as T;
}

/** The editor's JSON with each carried set of attributes back in its node's or mark's own. */
function withLaterInPlace(doc: JSONContent): JSONContent {
  const place = (item: { attrs?: JsonObject }) => {
    const attrs = item.attrs;
    if (!attrs || !Object.hasOwn(attrs, kLater)) return;
    // The model's attributes object is shared with the node: a new one is made.
    const own = bare();
    for (const [name, value] of Object.entries(attrs)) if (name !== kLater) own[name] = value;
    const later = attrs[kLater];
    if (isObject(later)) for (const [name, value] of Object.entries(later)) if (!Object.hasOwn(own, name)) own[name] = value;
    if (Object.keys(own).length > 0) item.attrs = own;
    else delete item.attrs;
  };
  const stack: JSONContent[] = [doc];
  while (stack.length > 0) {
    const node = stack.pop()!;
    place(node);
    if (node.marks) for (const mark of node.marks) place(mark);
    if (node.content) for (const child of node.content) stack.push(child);
  }
  return doc;
}

// The editor makes one input-rules plugin per extension with rules, and each reads the text before
// the caret again on every key. This one holds every extension's rules, in the editor's own order
// (the first that matches wins, as before), and is the only one the editor is told to use.
const TypedRules = Extension.create({
  name: 'typedRules',
  addInputRules() {
    const { editor } = this;
    const rules: InputRule[] = [];
    for (const extension of sortExtensions([...editor.extensionManager.extensions].reverse())) {
      if (extension.name === this.name) continue;
      const context = {
        name: extension.name,
        options: extension.options,
        storage: editor.extensionStorage[extension.name as keyof typeof editor.extensionStorage],
        editor,
        type: getSchemaTypeByName(extension.name, editor.schema),
      };
      const add = getExtensionField<AnyConfig['addInputRules']>(extension, 'addInputRules', context);
      if (add) rules.push(...add());
    }
    return rules;
  },
});

export function chapterExtensions(): Extensions {
  return [...baseExtensions(), CorrectionHighlight, FrenchTypography, OffscreenBlocks, TypedText, TypedRules];
}

/**
 * The editor builds its plugins again each time its view is put up, and some of them add a
 * listener to the editor each time that is never taken off: the window's one editor, put up by
 * every chapter screen, would gather them all day. Its plugins are built once and kept (with their
 * state) from one screen to the next.
 */
function keepPlugins(editor: Editor): Editor {
  const manager = editor.extensionManager;
  const build = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(manager), 'plugins')?.get;
  if (!build) return editor;
  let built: readonly Plugin[] | null = editor.state.plugins.length > 0 ? editor.state.plugins : null;
  Object.defineProperty(manager, 'plugins', { configurable: true, get: () => (built ??= build.call(manager) as readonly Plugin[]) });
  return editor;
}

/** The companion view: the same document, no corrector and no typography rules. */
export function companionExtensions(): Extensions {
  return baseExtensions();
}

/** The chapter editor, created once per window; `element` may come later through `mount`. */
export function createChapterEditor(element: HTMLElement | null = null): Editor {
  return keepPlugins(new Editor({
    element,
    extensions: chapterExtensions(),
    enableInputRules: ['typedRules'],
    // Nothing here listens for the deleted ranges that extension works out again after every key.
    enableCoreExtensions: { delete: false },
    content: kEmptyChapter,
    // The page's own style sheet carries what the editor needs.
    injectCSS: false,
    editorProps: { attributes: { id: 'chapter-editor', class: 'chapter-page', spellcheck: 'false' }, handleScrollToSelection: scrollInNextFrame },
  }));
}

// The views whose caret the next frame checks, and the one being checked now.
const checkedNextFrame = new WeakSet<EditorView>();
let checking: EditorView | null = null;

/**
 * A key leaves bringing the caret into sight to the next frame: the check reads the laid-out page,
 * which the frame lays out anyway, and however many keys come within one frame, it checks once.
 * In that frame the editor scrolls only when the caret is out of sight.
 */
export function scrollInNextFrame(view: EditorView): boolean {
  if (checking === view || typeof requestAnimationFrame !== 'function') return caretInSight(view);
  if (checkedNextFrame.has(view)) return true;
  checkedNextFrame.add(view);
  requestAnimationFrame(() => {
    checkedNextFrame.delete(view);
    if (view.isDestroyed || !view.dom.isConnected) return;
    checking = view;
    try {
      // The editor's own scrolling, which asks this function again (and then scrolls unless the
      // caret is in sight).
      (view as unknown as { scrollToSelection(): void }).scrollToSelection();
    } finally {
      checking = null;
    }
  });
  return true;
}

/**
 * True when the caret is already in sight in the page's scroller (the nearest ancestor that
 * scrolls): a key then scrolls nothing, and the editor does not measure every box up to the window.
 * False leaves the scrolling to the editor.
 */
export function caretInSight(view: EditorView): boolean {
  const { selection } = view.state;
  if (!(selection instanceof TextSelection)) return false;
  // The scroller is the nearest box that scrolls its overflow, also while the text fits in it:
  // the editor's own search would then measure every box up to the window on every key.
  let scroller = view.dom.parentElement;
  const root = view.dom.ownerDocument.documentElement;
  while (scroller && scroller !== root && !/^(auto|scroll)$/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
  if (!scroller || scroller === root) return false;
  const box = scroller.getBoundingClientRect();
  const top = box.top + scroller.clientTop;
  const left = box.left + scroller.clientLeft;
  const shown = (r: { top: number; bottom: number; left: number; right: number }) =>
    r.top >= top && r.bottom <= top + scroller.clientHeight && r.left >= left && r.right <= left + scroller.clientWidth;
  // The caret lies in its block's box (the page wraps every word): a block wholly in sight answers
  // without the caret being measured, which shapes its line up to the caret on every key.
  const { $head } = selection;
  const block = $head.depth > 0 ? view.nodeDOM($head.before()) : null;
  if (block instanceof HTMLElement && shown(block.getBoundingClientRect())) return true;
  return shown(view.coordsAtPos(selection.head, 1));
}

/**
 * The characters count saved with a chapter: UTF-16 units of the plain text, two line feeds
 * before every block but the first (nested ones too) and one per hard break.
 */
export function characterCount(editor: Pick<Editor, 'getText'>): number {
  return editor.getText().length;
}

/** Parses stored content; null when it is not a document. Empty content is the empty chapter. */
export function parseChapterContent(content: string): JSONContent | null {
  if (content.trim() === '') return kEmptyChapter;
  try {
    const doc = JSON.parse(content) as unknown;
    if (doc && typeof doc === 'object' && !Array.isArray(doc) && (doc as JSONContent).type === 'doc') return doc as JSONContent;
    return null;
  } catch {
    return null;
  }
}

/** No text but white space; stops at the first block with other text rather than visiting every one. */
export function isBlank(node: ProseMirrorNode): boolean {
  if (node.isText) return (node.text ?? '').trim() === '';
  for (let i = 0; i < node.childCount; i++) if (!isBlank(node.child(i))) return false;
  return true;
}

// How deep a stored document is walked for its readable copy: deeper nodes give their text only.
const kReadableDepth = 64;
// The most blocks and characters a readable copy holds (a copy is for reading, not for keeping).
const kReadableBlocks = 20000;

/**
 * What can be drawn of a stored version this editor cannot open (nodes or marks of another
 * version of the program, a faulty import): its text, paragraph by paragraph, without the marks
 * and nodes the schema lacks. Only for reading: the stored version itself is never replaced by it.
 * `content` is the stored text (a document of unknown nodes, or no document at all).
 */
export function readableCopy(content: string): JSONContent {
  const blocks: JSONContent[] = [];
  const textOf = (node: unknown, depth: number): string => {
    if (!node || typeof node !== 'object' || depth > kReadableDepth) return '';
    const n = node as { text?: unknown; content?: unknown };
    if (typeof n.text === 'string') return n.text;
    return Array.isArray(n.content) ? n.content.map((c) => textOf(c, depth + 1)).join('') : '';
  };
  const walk = (node: unknown, depth: number) => {
    if (blocks.length >= kReadableBlocks || !node || typeof node !== 'object') return;
    const n = node as { type?: unknown; content?: unknown };
    const children = Array.isArray(n.content) ? n.content : [];
    const textBlock = children.length > 0 && children.every((c) => c && typeof c === 'object' && (typeof (c as { text?: unknown }).text === 'string' || (c as { type?: unknown }).type === 'hardBreak'));
    if (textBlock || depth >= kReadableDepth || children.length === 0) {
      const text = textOf(node, depth);
      if (text !== '') blocks.push({ type: 'paragraph', content: [{ type: 'text', text }] });
      return;
    }
    for (const child of children) walk(child, depth + 1);
  };
  const doc = parseChapterContent(content);
  if (doc) walk(doc, 0);
  else for (const line of content.split('\n').slice(0, kReadableBlocks)) if (line.trim() !== '') blocks.push({ type: 'paragraph', content: [{ type: 'text', text: line }] });
  return { type: 'doc', content: blocks.length > 0 ? blocks : [{ type: 'paragraph' }] };
}
