// A list read from a store can be overtaken by a change made here while it ran (an addition the
// store had not seen when it answered): putting that answer in would take the change away again.
import { useCallback, useState, type Dispatch, type SetStateAction } from 'react';

export interface ChangeCount {
  /** Notes a change made here to the list. */
  changed(): void;
  /** `read`'s answer, read again while a change was made during the read (three reads at most). */
  fresh<T>(read: () => Promise<T>): Promise<T>;
}

export function changeCount(): ChangeCount {
  let count = 0;
  return {
    changed: () => {
      count++;
    },
    async fresh<T>(read: () => Promise<T>): Promise<T> {
      for (let attempt = 1; ; attempt++) {
        const before = count;
        const answer = await read();
        if (count === before || attempt >= 3) return answer;
      }
    },
  };
}

/** One count for the component's lifetime. */
export function useChangeCount(): ChangeCount {
  return useState(changeCount)[0];
}

/** `set` that also notes the change in `changes`: what the component changes in the list itself. */
export function useCountedSetter<S>(set: Dispatch<SetStateAction<S>>, changes: ChangeCount): Dispatch<SetStateAction<S>> {
  return useCallback(
    (update: SetStateAction<S>) => {
      changes.changed();
      set(update);
    },
    [set, changes],
  );
}
