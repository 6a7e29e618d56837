// Closing the main window without losing work: the shell asks the page first ("close-requested");
// every registered task keeps what it holds on this computer, then stores it (each within a
// bound), and the window closes once all stored, or after the author, told what could not be
// stored and whether it is kept for the next start, chooses to close anyway.
// The page also tells the shell whether anything is unsaved, so that the shell, when the page does
// not answer in time, closes the window only when nothing would be lost. The composition mounts the
// guard; the features (the editor) register what they must store.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emit, getCurrentWindow, kCloseRequestedEvent, kMainWindowLabel, kWindowUnsavedEvent, listen } from '../api/shell';
import { hasBridge } from '../api/bridge';
import { waitForMirrorQueue } from '../sync/mirrorQueue';
import { LazyBoundary, lazyModule } from './lazyModule';

// Asked only when a save failed at closing: fetched then, not with the entry.
const ConfirmDialog = lazyModule(() => import('./ConfirmDialog'), 'ConfirmDialog');

/** What a part of the page holds: `keep` puts it on this computer, `store` where it belongs; each answers whether it did. */
export interface CloseTask {
  keep?: () => Promise<boolean>;
  store: () => Promise<boolean>;
}

export interface CloseOutcome {
  /** Everything is where it belongs: the window may close. */
  stored: boolean;
  /** What is not stored is kept on this computer for the next start. */
  kept: boolean;
}

/** How long the page waits for its saves before it asks; the shell waits longer than this. */
export const kCloseSaveWaitMs = 6000;

const tasks = new Set<CloseTask>();
const unsavedSources = new Set<string>();
let reported = false;

export function onWindowClose(task: CloseTask): () => void {
  tasks.add(task);
  return () => tasks.delete(task);
}

/** Records whether `source` holds unsaved work; the shell hears of every change of the whole. */
export function setWindowUnsaved(source: string, unsaved: boolean): void {
  if (unsaved) unsavedSources.add(source);
  else unsavedSources.delete(source);
  const now = unsavedSources.size > 0;
  if (now === reported || !hasBridge()) return;
  reported = now;
  emit(kWindowUnsavedEvent, now).catch(() => {});
}

/** Runs every task, each step within the bound: first all keep, then all store. */
export async function storeBeforeClose(ms = kCloseSaveWaitMs): Promise<CloseOutcome> {
  const within = (step: () => Promise<boolean>) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<boolean>((r) => (timer = setTimeout(() => r(false), ms)));
    return Promise.race([step().catch(() => false), late]).finally(() => clearTimeout(timer));
  };
  const all = [...tasks];
  const kept = await Promise.all(all.map((task) => (task.keep ? within(task.keep) : Promise.resolve(true))));
  const stored = await Promise.all(all.map((task) => within(task.store)));
  // A save stored on the service reaches this machine's copy through the mirror queue.
  await within(() => waitForMirrorQueue().then(() => true));
  return { stored: stored.every(Boolean), kept: kept.every(Boolean) };
}

/** Answers the shell's close requests of the main window; shows the question when a save failed. */
export function WindowCloseGuard() {
  const { t } = useTranslation();
  // Asking whether to close anyway; `kept` says whether the unsaved text is on this computer.
  const [asking, setAsking] = useState<{ kept: boolean } | null>(null);
  useEffect(() => {
    if (!hasBridge() || getCurrentWindow().label !== kMainWindowLabel) return;
    let busy = false;
    let stop: (() => void) | null = null;
    let live = true;
    void listen(kCloseRequestedEvent, async () => {
      if (busy) return;
      busy = true;
      try {
        const outcome = await storeBeforeClose();
        if (outcome.stored) await getCurrentWindow().close();
        else setAsking({ kept: outcome.kept });
      } finally {
        busy = false;
      }
    }).then((unlisten) => (live ? (stop = unlisten) : unlisten()), () => {});
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  if (!asking) return null;
  return (
    <LazyBoundary>
      <ConfirmDialog
        id="close-unsaved-dialog"
        title={t('windowClose.title')}
        confirmLabel={t('windowClose.closeAnyway')}
        danger
        onConfirm={() => {
          setAsking(null);
          void getCurrentWindow().close();
        }}
        onCancel={() => setAsking(null)}
      >
        <p>{t(asking.kept ? 'windowClose.description' : 'drafts.closeNotKept')}</p>
      </ConfirmDialog>
    </LazyBoundary>
  );
}
