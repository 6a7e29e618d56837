// The frame both settings dialogs share: a modal with a side list of panels, the chosen panel's
// content, and the save button of the panels that have one.
import { X } from 'lucide-react';
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { LazyBoundary } from '../shared/lazyModule';
import { useModal } from '../shared/modal';
import type { SettingsPanel } from './panels';
import { SettingsFrameProvider, type SaveAction, type SettingsOwner } from './settingsFrame';
import { buttonClass } from './ui';

export function SettingsDialog(props: {
  testId: string;
  title: string;
  owner: SettingsOwner;
  panels: SettingsPanel[];
  panel: string;
  onPanel: (id: string) => void;
  onClose: () => void;
  /** Drawn after a panel's name in the side list (the book's switches). */
  sideExtra?: (panel: SettingsPanel) => ReactNode;
  /** Drawn under the side list (the series' delete button). */
  sideFooter?: ReactNode;
}) {
  const { t } = useTranslation();
  const current = props.panels.find((p) => p.id === props.panel) ?? props.panels[0];
  const [save, setSaveState] = useState<SaveAction | null>(null);
  const [saving, setSaving] = useState(false);
  const setSave = useCallback((s: SaveAction | null) => setSaveState(() => s), []);
  const Panel = current.component;
  const box = useRef<HTMLDivElement>(null);
  useModal(box, props.onClose);
  const runSave = async () => {
    if (!save || saving) return;
    setSaving(true);
    try {
      await save();
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80" data-testid={props.testId}>
      <div ref={box} role="dialog" aria-modal="true" aria-label={props.title} className="flex h-[85vh] w-[min(1100px,94vw)] overflow-hidden rounded-2xl bg-tertiary text-text-primary shadow-2xl">
        <nav className="flex w-64 shrink-0 flex-col gap-1 overflow-y-auto border-r border-gray-dark bg-dark-background p-3">
          {/* Wrapped, not cut, where the text is large: a long title shows its first lines. */}
          <h2 className="line-clamp-3 shrink-0 px-3 pb-3 pt-2 font-display text-lg [overflow-wrap:anywhere]" title={props.title}>
            {props.title}
          </h2>
          {props.panels.map((p) => (
            <div
              key={p.id}
              role="button"
              tabIndex={0}
              data-panel={p.id}
              // Its own name only: the switch beside it in the row is heard on its own.
              aria-label={t(p.labelKey)}
              aria-current={p.id === current.id ? 'page' : undefined}
              onClick={() => props.onPanel(p.id)}
              onKeyDown={(e) => e.key === 'Enter' && props.onPanel(p.id)}
              className={`flex cursor-pointer items-center justify-between gap-2 rounded-lg px-3 py-2 text-sm ${p.id === current.id ? 'bg-primary/15 font-medium text-primary' : 'text-text-secondary hover:bg-secondary hover:text-text-primary'}`}
            >
              <span className="truncate">{t(p.labelKey)}</span>
              {props.sideExtra?.(p)}
            </div>
          ))}
          <div className="mt-auto">{props.sideFooter}</div>
        </nav>
        <section className="flex min-w-0 flex-1 flex-col">
          <header className="flex items-center justify-between border-b border-gray-dark px-6 py-3">
            <h3 className="font-display text-xl">{t(current.labelKey)}</h3>
            <div className="flex items-center gap-2">
              {current.save && (
                <button type="button" id="settings-save" className={buttonClass} disabled={!save || saving} onClick={() => void runSave()}>
                  {t('bookSettingOption.save')}
                </button>
              )}
              <button type="button" id="settings-close" aria-label={t('common.cancel')} className="rounded-lg p-2 text-text-secondary hover:bg-secondary hover:text-text-primary" onClick={props.onClose}>
                <X size={18} />
              </button>
            </div>
          </header>
          <div className="min-h-0 flex-1 overflow-y-auto" data-testid={`panel-${current.id}`}>
            <SettingsFrameProvider key={current.id} owner={props.owner} setSave={setSave}>
              <LazyBoundary>
                <Panel />
              </LazyBoundary>
            </SettingsFrameProvider>
          </div>
        </section>
      </div>
    </div>
  );
}
