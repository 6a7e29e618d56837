// Whether the chapter editor has a side panel open beside the page, and how to close it: the frame
// folds the chapter list for it where the list, the panel and a readable column do not all fit,
// as it does for the right bar's panels.
import { useSyncExternalStore } from 'react';

let close: (() => void) | null = null;
const listeners = new Set<() => void>();

/** Said by the editor: its panel's closing, or null when none is open. */
export function setEditorPanel(closer: (() => void) | null) {
  if (close === closer) return;
  close = closer;
  for (const listener of listeners) listener();
}

/** The open editor panel's closing, or null. */
export function useEditorPanel(): (() => void) | null {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => close,
  );
}
