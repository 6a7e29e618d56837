// The formatting buttons (each shows whether its format is active at the cursor) and, on the
// right, the side panels' buttons and save.
import type { Editor } from '@tiptap/core';
import { Columns2, Feather, Heading1, Heading2, Heading3, Info, List, ListOrdered, LoaderCircle, Pilcrow, Save, SlidersHorizontal, SpellCheck, TextAlignCenter, TextAlignEnd, TextAlignStart, Underline } from 'lucide-react';
import { useEffect, useReducer, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { SidePanel } from './sidePanels';

function useEditorTick(editor: Editor) {
  const [, tick] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    editor.on('transaction', tick);
    return () => void editor.off('transaction', tick);
  }, [editor]);
}

function Button(props: { id: string; label: string; active?: boolean; onClick: () => void; children: ReactNode; disabled?: boolean }) {
  return (
    <button
      type="button"
      id={props.id}
      title={props.label}
      aria-label={props.label}
      aria-pressed={props.active}
      disabled={props.disabled}
      data-active={props.active ? 'true' : undefined}
      onMouseDown={(e) => e.preventDefault()}
      onClick={props.onClick}
      className="toolbar-button"
    >
      {props.children}
    </button>
  );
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
  /** A save went unanswered or failed: the text is not stored yet. */
  notSaved: boolean;
  onSave: () => void;
}

export function Toolbar(props: ToolbarProps) {
  const { t } = useTranslation();
  const { editor } = props;
  useEditorTick(editor);
  const chain = () => editor.chain().focus();
  const align = (a: string) => editor.isActive({ textAlign: a });
  return (
    <div id="editor-toolbar" className="editor-toolbar">
      <div className="flex flex-wrap items-center gap-1">
        <Button id="tb-paragraph" label="¶" active={editor.isActive('paragraph')} onClick={() => chain().setParagraph().run()}><Pilcrow size={16} /></Button>
        <Button id="tb-bold" label="B" active={editor.isActive('bold')} onClick={() => chain().toggleBold().run()}><span className="font-bold">B</span></Button>
        <Button id="tb-underline" label="U" active={editor.isActive('underline')} onClick={() => chain().toggleUnderline().run()}><Underline size={16} /></Button>
        <span className="toolbar-gap" />
        <Button id="tb-align-left" label="←" active={align('left')} onClick={() => chain().setTextAlign('left').run()}><TextAlignStart size={16} /></Button>
        <Button id="tb-align-center" label="↔" active={align('center')} onClick={() => chain().setTextAlign('center').run()}><TextAlignCenter size={16} /></Button>
        <Button id="tb-align-right" label="→" active={align('right')} onClick={() => chain().setTextAlign('right').run()}><TextAlignEnd size={16} /></Button>
        <span className="toolbar-gap" />
        <Button id="tb-bullet-list" label="•" active={editor.isActive('bulletList')} onClick={() => chain().toggleBulletList().run()}><List size={16} /></Button>
        <Button id="tb-ordered-list" label="1." active={editor.isActive('orderedList')} onClick={() => chain().toggleOrderedList().run()}><ListOrdered size={16} /></Button>
        <span className="toolbar-gap" />
        <Button id="tb-h1" label="H1" active={editor.isActive('heading', { level: 1 })} onClick={() => chain().toggleHeading({ level: 1 }).run()}><Heading1 size={16} /></Button>
        <Button id="tb-h2" label="H2" active={editor.isActive('heading', { level: 2 })} onClick={() => chain().toggleHeading({ level: 2 }).run()}><Heading2 size={16} /></Button>
        <Button id="tb-h3" label="H3" active={editor.isActive('heading', { level: 3 })} onClick={() => chain().toggleHeading({ level: 3 }).run()}><Heading3 size={16} /></Button>
      </div>
      <div className="flex items-center gap-1">
        <Button id="tb-preferences" label={t('textEditor.preferences')} active={props.panel === 'preferences'} onClick={() => props.togglePanel('preferences')}><SlidersHorizontal size={16} /></Button>
        {props.showGhostwriter && (
          <Button id="tb-ghostwriter" label={t('textEditor.vizezUvadad')} active={props.panel === 'ghostwriter'} onClick={() => props.togglePanel('ghostwriter')}><Feather size={16} /></Button>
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
        <Button id="tb-save" label={t('textEditor.save')} onClick={props.onSave} disabled={props.saving}>
          {props.saving ? <LoaderCircle size={16} className="animate-spin" /> : <Save size={16} />}
        </Button>
      </div>
    </div>
  );
}
