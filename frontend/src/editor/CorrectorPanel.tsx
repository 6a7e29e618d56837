// The corrector's list: one entry per error (code badge, excerpt, message); a click selects the
// words in the page. Also: appending the companion version, and the assistant's refine form.
import type { Editor } from '@tiptap/core';
import { lazy, Suspense, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { codeClass, docParagraphs, type CorrectorError } from './corrector';

// The refine form belongs to the assistant; it shows here once that module exists.
const refineModules = import.meta.glob<{ RefinePanel: ComponentType }>('../assistant/RefinePanel.tsx');
const refineLoader = Object.values(refineModules)[0];
const RefinePanel = refineLoader ? lazy(() => refineLoader().then((m) => ({ default: m.RefinePanel }))) : null;

export interface CorrectorPanelProps {
  editor: Editor;
  errors: CorrectorError[];
  /** Appends the companion version; absent when there is none to insert. */
  onInsertCompanion: (() => void) | null;
  showRefine: boolean;
}

export function CorrectorPanel({ editor, errors, onInsertCompanion, showRefine }: CorrectorPanelProps) {
  const { t } = useTranslation();
  const paragraphs = docParagraphs(editor.state.doc);
  const select = (e: CorrectorError) => {
    const p = paragraphs[e.paragraphIndex - 1];
    if (!p) return;
    const size = editor.state.doc.content.size;
    const from = Math.min(p.contentStart + e.startIndex, size);
    const to = Math.min(p.contentStart + e.endIndex, size);
    editor.chain().focus().setTextSelection({ from, to }).scrollIntoView().run();
  };
  return (
    <div id="corrector-panel" className="flex flex-col gap-3 p-4 text-sm">
      <h3 className="font-display text-lg">{t('correctorPanel.title')}</h3>
      {editor.state.doc.textContent.trim() === '' ? (
        <div id="corrector-nothing" className="rounded-lg bg-secondary/40 p-4">
          <p className="font-semibold">{t('correctorPanel.emptyTitle')}</p>
          <p className="text-text-secondary">{t('correctorPanel.emptyDescription')}</p>
        </div>
      ) : errors.length === 0 ? (
        <div id="corrector-empty" className="rounded-lg bg-secondary/40 p-4">
          <p className="font-semibold">{t('correctorPanel.noErrorsTitle')}</p>
          <p className="text-text-secondary">{t('correctorPanel.noErrorsDescription')}</p>
        </div>
      ) : (
        <ul id="corrector-list" className="flex flex-col gap-2">
          {errors.map((e, i) => {
            const text = paragraphs[e.paragraphIndex - 1]?.text.slice(e.startIndex, e.endIndex) ?? '';
            return (
              <li key={`${e.paragraphIndex}-${e.startIndex}-${e.endIndex}-${i}`}>
                <button type="button" className="corrector-entry" data-code={e.code} onClick={() => select(e)}>
                  <span className={`correction-badge correction-badge-${codeClass(e.code)}`}>{e.code}</span>
                  <span className="corrector-excerpt">{text}</span>
                  <span className="text-text-secondary">{e.kind === 'spelling' ? t('correctorPanel.unknownWord') : e.message}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {onInsertCompanion && (
        <button type="button" id="insert-companion" className="self-start rounded-lg border border-gray-dark px-3 py-1.5 hover:border-primary" onClick={onInsertCompanion}>
          {t('draftCompanion.insertText')}
        </button>
      )}
      {showRefine && RefinePanel && (
        <Suspense fallback={null}>
          <RefinePanel />
        </Suspense>
      )}
    </div>
  );
}
