// A list read from a store can be overtaken by a change made here while it ran (an addition the
// store had not seen when it answered): putting that answer in would take the change away again.
// Shared by the features' lists.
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

/**
 * A list the component reads from a store and changes itself: `[list, set, setRead, fresh]`.
 * `set` is for the component's own changes, `setRead` for a read's answer, and `fresh` runs the
 * read, reading again when `set` was used meanwhile.
 */
export function useFreshState<S>(initial: S) {
  const [value, setRead] = useState(initial);
  const [changes] = useState(changeCount);
  const set = useCallback<Dispatch<SetStateAction<S>>>(
    (update) => {
      changes.changed();
      setRead(update);
    },
    [changes],
  );
  return [value, set, setRead, changes.fresh] as const;
}
