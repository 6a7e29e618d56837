// The formatting buttons (each shows whether its format is active at the cursor) and, on the
// right, the side panels' buttons and save.
import type { Editor } from '@tiptap/core';
import { Columns2, Ellipsis, Feather, Heading1, Heading2, Heading3, Info, List, ListOrdered, LoaderCircle, Pilcrow, Save, SlidersHorizontal, SpellCheck, TextAlignCenter, TextAlignEnd, TextAlignStart, Underline } from 'lucide-react';
import { useCallback, useLayoutEffect, useRef, useState, useSyncExternalStore, type ReactNode, type Ref, type RefObject } from 'react';
import { useMenuDismiss } from '../shared/modal';
import { useTranslation } from 'react-i18next';
import type { SidePanel } from './sidePanels';

// What the buttons show of the cursor's formats, as one key.
function activeFormats(editor: Editor): string {
  const checks = [
    editor.isActive('paragraph'),
    editor.isActive('bold'),
    editor.isActive('underline'),
    ...['left', 'center', 'right'].map((a) => editor.isActive({ textAlign: a })),
    editor.isActive('bulletList'),
    editor.isActive('orderedList'),
    ...[1, 2, 3].map((level) => editor.isActive('heading', { level })),
  ];
  return checks.map(Number).join('');
}

/**
 * What the formats at a caret depend on: the blocks around it (types and attributes) and the marks
 * it types with. Typed text changes neither, so a key does not ask every format again. Null for a
 * selection that spans text (its formats are asked each time).
 */
function caretContext(editor: Editor): string | null {
  const { selection, storedMarks } = editor.state;
  if (!selection.empty) return null;
  const { $from } = selection;
  let key = '';
  for (let depth = 1; depth <= $from.depth; depth++) {
    const node = $from.node(depth);
    key += `${node.type.name}${JSON.stringify(node.attrs)}/`;
  }
  for (const mark of storedMarks ?? $from.marks()) key += `${mark.type.name}${JSON.stringify(mark.attrs)},`;
  return key;
}

/** Redraws the toolbar when a transaction changes the formats at the cursor, not on every key. */
function useEditorTick(editor: Editor) {
  const subscribe = useCallback(
    (changed: () => void) => {
      editor.on('transaction', changed);
      return () => void editor.off('transaction', changed);
    },
    [editor],
  );
  const last = useRef<{ context: string; formats: string } | null>(null);
  useSyncExternalStore(subscribe, () => {
    const context = caretContext(editor);
    if (context !== null && last.current?.context === context) return last.current.formats;
    const formats = activeFormats(editor);
    last.current = context === null ? null : { context, formats };
    return formats;
  });
}

function Button(props: { id: string; label: string; active?: boolean; expanded?: boolean; onClick: () => void; children: ReactNode; disabled?: boolean; ref?: Ref<HTMLButtonElement> }) {
  return (
    <button
      type="button"
      ref={props.ref}
      id={props.id}
      title={props.label}
      aria-label={props.label}
      aria-pressed={props.expanded === undefined ? props.active : undefined}
      aria-haspopup={props.expanded === undefined ? undefined : 'menu'}
      aria-expanded={props.expanded}
      disabled={props.disabled}
      data-active={props.active || props.expanded ? 'true' : undefined}
      onMouseDown={(e) => e.preventDefault()}
      onClick={props.onClick}
      className="toolbar-button"
    >
      {props.children}
    </button>
  );
}

interface FormatButton {
  id: string;
  label: string;
  active: boolean;
  run: () => void;
  icon: ReactNode;
}

// The drawn widths: a button and the space after it, a separator with its margins.
const kButtonWidth = 36;
const kGapWidth = 13;

/**
 * How many of the formatting items fit on the toolbar's one row; the rest go to its "more" menu
 * (whose button takes one button's room). A trailing separator is not left on the row.
 */
function useFitting(box: RefObject<HTMLDivElement | null>, items: readonly (FormatButton | 'gap')[]): number {
  const [width, setWidth] = useState(Infinity);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(el.getBoundingClientRect().width));
    observer.observe(el);
    setWidth(el.getBoundingClientRect().width);
    return () => observer.disconnect();
  }, [box]);
  const widths = items.map((item) => (item === 'gap' ? kGapWidth : kButtonWidth));
  if (widths.reduce((a, b) => a + b, 0) <= width) return items.length;
  let used = kButtonWidth;
  let fit = 0;
  while (fit < items.length && used + widths[fit] <= width) used += widths[fit++];
  while (fit > 0 && items[fit - 1] === 'gap') fit--;
  return fit;
}

export interface ToolbarProps {
  editor: Editor;
  panel: SidePanel | null;
  togglePanel: (panel: SidePanel) => void;
  showGhostwriter: boolean;
  showCompanion: boolean;
  showCorrector: boolean;
  showIndentNotice: (() => void) | null;
  saving: boolean;
  /** The version is shown only to be read: nothing on the toolbar may change it. */
  readOnly: boolean;
  /** A save went unanswered or failed: the text is not stored yet. */
  notSaved: boolean;
  onSave: () => void;
}

export function Toolbar(props: ToolbarProps) {
  const { t } = useTranslation();
  const { editor } = props;
  useEditorTick(editor);
  const formats = useRef<HTMLDivElement>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const more = useRef<HTMLDivElement>(null);
  const moreButton = useRef<HTMLButtonElement>(null);
  useMenuDismiss(more, moreButton, menuOpen, () => setMenuOpen(false));
  const chain = () => editor.chain().focus();
  const align = (a: string) => editor.isActive({ textAlign: a });
  const items: (FormatButton | 'gap')[] = [
    { id: 'tb-paragraph', label: t('textEditor.formats.paragraph'), active: editor.isActive('paragraph'), run: () => chain().setParagraph().run(), icon: <Pilcrow size={16} /> },
    { id: 'tb-bold', label: t('textEditor.formats.bold'), active: editor.isActive('bold'), run: () => chain().toggleBold().run(), icon: <span className="font-bold">B</span> },
    { id: 'tb-underline', label: t('textEditor.formats.underline'), active: editor.isActive('underline'), run: () => chain().toggleUnderline().run(), icon: <Underline size={16} /> },
    'gap',
    { id: 'tb-align-left', label: t('textEditor.formats.alignLeft'), active: align('left'), run: () => chain().setTextAlign('left').run(), icon: <TextAlignStart size={16} /> },
    { id: 'tb-align-center', label: t('textEditor.formats.alignCenter'), active: align('center'), run: () => chain().setTextAlign('center').run(), icon: <TextAlignCenter size={16} /> },
    { id: 'tb-align-right', label: t('textEditor.formats.alignRight'), active: align('right'), run: () => chain().setTextAlign('right').run(), icon: <TextAlignEnd size={16} /> },
    'gap',
    { id: 'tb-bullet-list', label: t('textEditor.formats.bulletList'), active: editor.isActive('bulletList'), run: () => chain().toggleBulletList().run(), icon: <List size={16} /> },
    { id: 'tb-ordered-list', label: t('textEditor.formats.orderedList'), active: editor.isActive('orderedList'), run: () => chain().toggleOrderedList().run(), icon: <ListOrdered size={16} /> },
    'gap',
    { id: 'tb-h1', label: t('textEditor.formats.heading1'), active: editor.isActive('heading', { level: 1 }), run: () => chain().toggleHeading({ level: 1 }).run(), icon: <Heading1 size={16} /> },
    { id: 'tb-h2', label: t('textEditor.formats.heading2'), active: editor.isActive('heading', { level: 2 }), run: () => chain().toggleHeading({ level: 2 }).run(), icon: <Heading2 size={16} /> },
    { id: 'tb-h3', label: t('textEditor.formats.heading3'), active: editor.isActive('heading', { level: 3 }), run: () => chain().toggleHeading({ level: 3 }).run(), icon: <Heading3 size={16} /> },
  ];
  const fit = useFitting(formats, items);
  const draw = (item: FormatButton | 'gap', i: number) =>
    item === 'gap' ? (
      <span key={`gap-${i}`} className="toolbar-gap" />
    ) : (
      <Button key={item.id} id={item.id} label={item.label} active={item.active && !props.readOnly} onClick={item.run} disabled={props.readOnly}>
        {item.icon}
      </Button>
    );
  return (
    <div id="editor-toolbar" className="editor-toolbar">
      <div ref={formats} className="flex min-w-0 flex-1 flex-nowrap items-center gap-1">
        {items.slice(0, fit).map(draw)}
        {fit < items.length && (
          <div ref={more} className="relative">
            <Button id="tb-more" ref={moreButton} label={t('textEditor.moreFormats')} expanded={menuOpen && !props.readOnly} onClick={() => setMenuOpen((o) => !o)} disabled={props.readOnly}>
              <Ellipsis size={16} />
            </Button>
            {menuOpen && !props.readOnly && (
              <div id="tb-more-menu" role="menu" className="toolbar-menu">
                {items.slice(fit).filter((item) => item !== 'gap').map(draw)}
              </div>
            )}
          </div>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-1">
        <Button id="tb-preferences" label={t('textEditor.preferences')} active={props.panel === 'preferences'} onClick={() => props.togglePanel('preferences')}><SlidersHorizontal size={16} /></Button>
        {props.showGhostwriter && (
          <Button id="tb-ghostwriter" label={t('textEditor.vizezUvadad')} active={props.panel === 'ghostwriter'} onClick={() => props.togglePanel('ghostwriter')} disabled={props.readOnly}><Feather size={16} /></Button>
        )}
        {props.showCompanion && (
          <Button id="tb-companion" label={t('textEditor.draftCompanion')} active={props.panel === 'companion'} onClick={() => props.togglePanel('companion')}><Columns2 size={16} /></Button>
        )}
        {props.showCorrector && (
          <Button id="tb-corrector" label={t('correctorPanel.title')} active={props.panel === 'corrector'} onClick={() => props.togglePanel('corrector')}><SpellCheck size={16} /></Button>
        )}
        {props.showIndentNotice && (
          <Button id="tb-indent-notice" label={t('textEditor.indentDisabled')} onClick={props.showIndentNotice}><Info size={16} /></Button>
        )}
        {props.notSaved && (
          <span id="editor-not-saved" role="status" className="editor-not-saved">
            {t('editor.notSaved')}
          </span>
        )}
        <Button id="tb-save" label={t('textEditor.save')} onClick={props.onSave} disabled={props.saving || props.readOnly}>
          {props.saving ? <LoaderCircle size={16} className="animate-spin" /> : <Save size={16} />}
        </Button>
      </div>
    </div>
  );
}
