// The back end's PIN answers are English texts of its own; the dialog shows the known ones in the
// interface's language, the lock-out with its wait in minutes and seconds.
import type { TFunction } from 'i18next';
import { kTroubleWhy, localTroubleOf } from './localTrouble';

const kKnownRefusals = {
  'Invalid PIN': 'offline.pin.verify.incorrect',
  'No offline account found': 'offline.pin.verify.noAccount',
  'No PIN configured': 'offline.pin.verify.noPin',
  'No encryption key found': 'offline.pin.verify.noKey',
} as const;

const kLockOut = /^Too many attempts\. Try again in (\d+) seconds\.$/;

/** The text of a refused PIN (`success` false); an unknown refusal is shown as it came. */
export function refusalText(t: TFunction, error: string | null | undefined): string {
  if (!error) return t('offline.pin.verify.incorrect');
  const key = kKnownRefusals[error as keyof typeof kKnownRefusals];
  return key ? t(key) : error;
}

/** The text of a rejected check: the lock-out with its wait, this computer's library or keyring
 * that could not be used, else the generic error. */
export function rejectionText(t: TFunction, error: unknown): string {
  const trouble = localTroubleOf(error);
  if (trouble?.kind === 'keyring-locked') return t(kTroubleWhy[trouble.kind]);
  if (trouble) return `${t('localStore.title')}. ${t(kTroubleWhy[trouble.kind])} ${t('localStore.nothingChanged')} ${trouble.file}`;
  const text = error instanceof Error ? error.message : String(error);
  const lock = kLockOut.exec(text);
  if (!lock) return t('offline.pin.verify.error');
  const total = Number(lock[1]);
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  const wait = minutes > 0
    ? t('offline.pin.verify.waitMinutes', { minutes, seconds: String(seconds).padStart(2, '0') })
    : t('offline.pin.verify.waitSeconds', { seconds });
  return t('offline.pin.verify.lockedOut', { wait });
}
