// The previous version beside the page, read-only: the standard set, no corrector, no rules.
import { Editor, type JSONContent } from '@tiptap/core';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { companionExtensions } from './schema';

export interface Companion {
  /** null: nothing stored below this version. */
  doc: JSONContent | null;
  wordsCount: number;
}

export function CompanionView({ companion }: { companion: Companion | null }) {
  const { t } = useTranslation();
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<Editor | null>(null);

  useEffect(() => {
    const e = new Editor({
      element: host.current,
      extensions: companionExtensions(),
      editable: false,
      injectCSS: false,
      editorProps: { attributes: { id: 'companion-page', class: 'chapter-page companion-page' } },
    });
    editor.current = e;
    return () => {
      editor.current = null;
      e.destroy();
    };
  }, []);

  useEffect(() => {
    const e = editor.current;
    if (!e || !companion) return;
    const doc = companion.doc ?? {
      type: 'doc',
      content: [{ type: 'heading', attrs: { level: 1 }, content: [{ type: 'text', text: t('draftCompanion.noPreviousVersion') }] }],
    };
    try {
      e.commands.setContent(doc, { emitUpdate: false });
    } catch {
      e.commands.clearContent();
    }
  }, [companion, t]);

  return (
    <div id="companion-view" className="flex h-full flex-col">
      {companion?.doc && (
        <p id="companion-words" className="px-4 pt-3 text-xs text-text-secondary">
          {t('draftCompanion.words', { count: companion.wordsCount })}
        </p>
      )}
      <div ref={host} className="flex-1 overflow-y-auto px-4 py-2" />
    </div>
  );
}
