// A write that only remembers something (the chapter last opened, the last account of this
// computer) may fail on a full disk while the read or the start it belongs to goes on: the back
// end keeps the failure, and this asks for it after such steps and tells whoever listens.
import { takeStorageNotice, type StorageNotice } from '../api/commands';

type Listener = (notice: StorageNotice) => void;
const listeners = new Set<Listener>();

/** Follows the notices; answers the function that stops following. */
export function onStorageNotice(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Asks the back end for a notice kept since the last ask; never fails. */
export async function checkStorageNotice(): Promise<void> {
  try {
    const notice = await takeStorageNotice();
    if (notice) for (const listener of listeners) listener(notice);
  } catch {
    // Nothing to tell: the step itself has succeeded.
  }
}

/** For a local read: its value, with the notice asked for beside it. */
export function withStorageNotice<T>(value: T): T {
  void checkStorageNotice();
  return value;
}
