// Closing the main window without losing work: the shell asks the page first ("close-requested");
// every registered task stores what it holds (within a bound), and the window closes once all
// succeeded, or after the author, told that something could not be stored, chooses to close anyway.
// The page also tells the shell whether anything is unsaved, so that the shell, when the page does
// not answer in time, closes the window only when nothing would be lost. The composition mounts the
// guard; the features (the editor) register what they must store.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emit, getCurrentWindow, kCloseRequestedEvent, kMainWindowLabel, kWindowUnsavedEvent, listen } from '../api/shell';
import { hasBridge } from '../api/bridge';
import { waitForMirrorQueue } from '../sync/mirrorQueue';
import { ConfirmDialog } from './ConfirmDialog';

/** Stores what it holds; true when nothing of it is left unsaved (its text kept for the next start otherwise). */
export type CloseTask = () => Promise<boolean>;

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

/** Runs every task, each within the bound; true when all stored what they held. */
export async function storeBeforeClose(ms = kCloseSaveWaitMs): Promise<boolean> {
  const within = (task: CloseTask) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<boolean>((r) => (timer = setTimeout(() => r(false), ms)));
    return Promise.race([task().catch(() => false), late]).finally(() => clearTimeout(timer));
  };
  const results = await Promise.all([...tasks].map(within));
  // A save stored on the service reaches this machine's copy through the mirror queue.
  await within(() => waitForMirrorQueue().then(() => true));
  return results.every(Boolean);
}

/** Answers the shell's close requests of the main window; shows the question when a save failed. */
export function WindowCloseGuard() {
  const { t } = useTranslation();
  const [asking, setAsking] = useState(false);
  useEffect(() => {
    if (!hasBridge() || getCurrentWindow().label !== kMainWindowLabel) return;
    let busy = false;
    let stop: (() => void) | null = null;
    let live = true;
    void listen(kCloseRequestedEvent, async () => {
      if (busy) return;
      busy = true;
      try {
        if (await storeBeforeClose()) await getCurrentWindow().close();
        else setAsking(true);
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
    <ConfirmDialog
      id="close-unsaved-dialog"
      title={t('windowClose.title')}
      confirmLabel={t('windowClose.closeAnyway')}
      danger
      onConfirm={() => {
        setAsking(false);
        void getCurrentWindow().close();
      }}
      onCancel={() => setAsking(false)}
    >
      <p>{t('windowClose.description')}</p>
    </ConfirmDialog>
  );
}
