// Why this computer's library or keyring could not be used, read from the back end's error: a
// locked keyring, or a library left as it was (damaged, empty where a key says a library was
// kept, or not opened by the key) with the place of its file.
import { messageOf } from '../shared/alerts';

export type LocalTroubleKind = 'damaged' | 'empty' | 'wrong-key' | 'missing-key' | 'keyring-locked';

export interface LocalTrouble {
  kind: LocalTroubleKind;
  /** The library file, for a backup or a copy put in its place ("" for the keyring). */
  file: string;
}

const kKeyringLocked = 'Keyring locked:';
const kLibraryLine = /\n\[library:(damaged|empty|wrong-key|missing-key)\] (.+)$/;

export function localTroubleOf(error: unknown): LocalTrouble | null {
  const message = messageOf(error);
  if (message.startsWith(kKeyringLocked)) return { kind: 'keyring-locked', file: '' };
  const line = kLibraryLine.exec(message);
  return line ? { kind: line[1] as LocalTroubleKind, file: line[2] } : null;
}

/** The translation key of the sentence that says what is wrong. */
export const kTroubleWhy = {
  damaged: 'localStore.damaged',
  empty: 'localStore.empty',
  'wrong-key': 'localStore.wrongKey',
  'missing-key': 'localStore.missingKey',
  'keyring-locked': 'localStore.keyringLocked',
} as const satisfies Record<LocalTroubleKind, string>;
