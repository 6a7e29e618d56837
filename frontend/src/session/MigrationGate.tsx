// The automatic import of the earlier desktop version's data, before anything else renders.
import { useEffect, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { autoMigrateElectron } from '../api/commands';
import { Logo } from '../shared/Logo';
import { showMainWindow } from './windows';

type GateState = 'pending' | 'error' | 'done';

let firstCheck: ReturnType<typeof autoMigrateElectron> | null = null;
// The first check has answered that there is nothing to import: the first gate then draws what it
// guards in its first render, without a render of its own before.
let firstClean = false;

/** The page's first check, asked before anything is drawn (the gate would ask only once it is painted). */
export function startMigrationCheck(): void {
  if (firstCheck) return;
  const check = autoMigrateElectron();
  firstCheck = check;
  check.then(
    (answer) => {
      if (firstCheck === check && !answer?.migrated && !answer?.error) firstClean = true;
    },
    () => {},
  );
}

export function MigrationGate({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const [cleanAtMount] = useState(() => firstClean);
  const [state, setState] = useState<GateState>(cleanAtMount ? 'done' : 'pending');
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (attempt === 0 && cleanAtMount) {
      firstCheck = null;
      firstClean = false;
      return;
    }
    let live = true;
    // The error asks the author what to do: the main window, hidden until start-up decides, shows it.
    const fail = () => {
      setState('error');
      showMainWindow();
    };
    setState('pending');
    // The page's first check answers the first gate only; any later one asks anew.
    const check = attempt === 0 && firstCheck ? firstCheck : autoMigrateElectron();
    firstCheck = null;
    check
      .then((answer) => {
        if (!live) return;
        if (answer?.migrated) window.location.reload();
        else if (answer?.error) fail();
        // What it guards is drawn in this task, its start-up effects with it, not a frame later.
        else flushSync(() => setState('done'));
      })
      .catch(() => live && fail());
    return () => {
      live = false;
    };
  }, [attempt, cleanAtMount]);

  if (state === 'done') return <>{children}</>;
  return (
    <div id="migration-gate" data-state={state} className="flex h-full flex-col items-center justify-center gap-6 bg-background p-8 text-center text-text-primary">
      <Logo className={state === 'pending' ? 'animate-pulse' : ''} />
      {state === 'pending' ? (
        <p className="text-lg text-text-secondary">{t('migration.autoMigrating')}</p>
      ) : (
        <div className="flex max-w-md flex-col gap-3">
          <h1 className="font-display text-2xl">{t('migration.autoErrorTitle')}</h1>
          <p className="text-text-secondary">{t('migration.autoErrorText')}</p>
          <button type="button" className="rounded-lg bg-primary px-4 py-2 text-white" onClick={() => setAttempt((n) => n + 1)}>
            {t('migration.autoErrorRetry')}
          </button>
          <button type="button" className="rounded-lg border border-gray px-4 py-2" onClick={() => setState('done')}>
            {t('migration.autoErrorContinue')}
          </button>
          <p className="text-sm text-accent-orange">{t('migration.autoErrorContinueWarning')}</p>
        </div>
      )}
    </div>
  );
}
