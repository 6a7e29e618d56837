import { describe, expect, it, vi } from 'vitest';
import { MirrorQueueStore, newMirrorItem, runMirrorPass, type MirrorInvoke, type MirrorItem } from './mirrorQueue';

const items = (n: number): MirrorItem[] => Array.from({ length: n }, (_, i) => newMirrorItem('add_chapter', { n: i }, 1000 + i, 0.5 + i / 100));

describe('runMirrorPass', () => {
  const cases: { name: string; outcomes: ('ok' | 'false' | 'fail')[]; done: number[] }[] = [
    { name: 'every command resolves', outcomes: ['ok', 'ok', 'ok'], done: [0, 1, 2] },
    { name: 'a failed middle item stays while the others leave', outcomes: ['ok', 'fail', 'ok'], done: [0, 2] },
    { name: 'a false answer is done', outcomes: ['false', 'ok'], done: [0, 1] },
    { name: 'nothing resolves', outcomes: ['fail', 'fail'], done: [] },
  ];
  it.each(cases)('$name', async ({ outcomes, done }) => {
    const queue = items(outcomes.length);
    const calls: unknown[] = [];
    const invoke: MirrorInvoke = async (channel, args) => {
      calls.push([channel, args]);
      const outcome = outcomes[calls.length - 1];
      if (outcome === 'fail') throw new Error('refused');
      return outcome === 'ok';
    };
    expect(await runMirrorPass(queue, invoke)).toEqual(done.map((i) => queue[i].id));
    // In order, one each, the payload under "data".
    expect(calls).toEqual(queue.map((item) => [item.channel, { data: item.data }]));
  });
});

it('an item whose payload is still being read waits for it; one whose read failed or found nothing leaves without a call', async () => {
  let answer: (v: unknown) => void = () => {};
  const later = new Promise((r) => (answer = r));
  const queue = [newMirrorItem('sync_book_to_client', later), newMirrorItem('sync_book_to_client', Promise.reject(new Error('offline'))), newMirrorItem('sync_book_to_client', Promise.resolve(null)), newMirrorItem('add_chapter', { n: 1 })];
  const calls: unknown[] = [];
  const pass = runMirrorPass(queue, async (channel, args) => void calls.push([channel, args]));
  await new Promise((r) => setTimeout(r, 0));
  expect(calls).toEqual([]);
  answer({ characters: [] });
  expect(await pass).toEqual(queue.map((item) => item.id));
  expect(calls).toEqual([
    ['sync_book_to_client', { data: { characters: [] } }],
    ['add_chapter', { data: { n: 1 } }],
  ]);
});

it('an item id is the creation time and nine base-36 characters of the random fraction', () => {
  const item = newMirrorItem('remove_chapter', { chapterId: 'c' }, 1700000000123, 0.123456789);
  expect(item).toEqual({ id: `1700000000123-${(0.123456789).toString(36).substring(2, 11)}`, channel: 'remove_chapter', data: { chapterId: 'c' }, timestamp: 1700000000123 });
  expect(item.id).toMatch(/^1700000000123-[0-9a-z]{1,9}$/);
});

describe('MirrorQueueStore', () => {
  function gated() {
    // Each command waits until the test lets it answer.
    const pending: { channel: string; data: unknown; settle: (ok: boolean) => void }[] = [];
    const invoke: MirrorInvoke = (channel, { data }) =>
      new Promise((resolve, reject) => pending.push({ channel, data, settle: (ok) => (ok ? resolve(true) : reject(new Error('no'))) }));
    return { pending, store: new MirrorQueueStore(invoke) };
  }
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it('an item added during a pass starts the next pass, which retries the failed one', async () => {
    const { pending, store } = gated();
    store.addToQueue('add_chapter', 'a');
    expect(store.getSnapshot().isProcessing).toBe(true);
    store.addToQueue('update_chapter', 'b');
    pending[0].settle(false);
    await flush();
    // The first pass held only "a": "b" waits for the next pass, which tries "a" again first.
    expect(pending.map((p) => p.data)).toEqual(['a', 'a']);
    pending[1].settle(true);
    await flush();
    expect(pending.map((p) => p.data)).toEqual(['a', 'a', 'b']);
    pending[2].settle(true);
    await flush();
    expect(store.getSnapshot()).toEqual({ queue: [], isProcessing: false });
  });

  it('a failed item stays, is not retried by itself, and does not hold up the waiters', async () => {
    const { pending, store } = gated();
    const settled = vi.fn();
    store.addToQueue('remove_chapter', 'x');
    void store.whenSettled().then(settled);
    await flush();
    expect(settled).not.toHaveBeenCalled();
    pending[0].settle(false);
    await flush();
    expect(settled).toHaveBeenCalled();
    expect(store.getSnapshot().queue.map((i) => i.data)).toEqual(['x']);
    expect(pending).toHaveLength(1);
  });
});
