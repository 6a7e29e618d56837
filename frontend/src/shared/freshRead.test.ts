import { describe, expect, it } from 'vitest';
import { changeCount } from './freshRead';

/** A store whose reads answer when told to, with what it holds at that moment's start. */
function slowStore() {
  const rows: string[] = ['a'];
  const pending: (() => void)[] = [];
  let reads = 0;
  return {
    rows,
    get reads() {
      return reads;
    },
    read: () => {
      reads++;
      const snapshot = [...rows];
      return new Promise<string[]>((resolve) => pending.push(() => resolve(snapshot)));
    },
    answerNext: () => pending.shift()?.(),
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('changeCount', () => {
  it('reads again when a change was made while the read ran, and keeps the change', async () => {
    const store = slowStore();
    const changes = changeCount();
    const answer = changes.fresh(store.read);
    // An addition completes on the store while the first read is under way.
    store.rows.push('b');
    changes.changed();
    store.answerNext();
    await tick();
    store.answerNext();
    expect(await answer).toEqual(['a', 'b']);
    expect(store.reads).toBe(2);
  });

  it('answers the first read when nothing changed', async () => {
    const store = slowStore();
    const answer = changeCount().fresh(store.read);
    store.answerNext();
    expect(await answer).toEqual(['a']);
    expect(store.reads).toBe(1);
  });

  it('gives up after three reads while changes keep coming', async () => {
    const store = slowStore();
    const changes = changeCount();
    const answer = changes.fresh(store.read);
    for (let i = 0; i < 3; i++) {
      changes.changed();
      store.answerNext();
      await tick();
    }
    await answer;
    expect(store.reads).toBe(3);
  });
});
