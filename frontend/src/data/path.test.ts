import { describe, expect, it, vi } from 'vitest';
import type { SyncedBook, SyncedSeries } from '../api/commands';
import { bookPathIsLocal, isFailure, runPathOp, seriesPathIsLocal } from './path';

describe('bookPathIsLocal', () => {
  it.each([
    { offline: false, book: { localBook: false }, local: false },
    { offline: false, book: { localBook: true }, local: true },
    { offline: true, book: { localBook: false }, local: true },
    { offline: true, book: null, local: true },
    { offline: false, book: null, local: false },
  ])('offline $offline, book $book -> local $local', ({ offline, book, local }) => {
    expect(bookPathIsLocal(offline, book)).toBe(local);
  });
});

describe('seriesPathIsLocal', () => {
  const book = (id: string) => ({ id }) as SyncedBook;
  const series = (id: string, bookIds: string[]) => ({ id, books: bookIds.map((bookId) => ({ bookId, lastUpdate: 1 })) }) as unknown as SyncedSeries;
  const lists = {
    localOnlyBooks: [book('l1'), book('l2')],
    localOnlySeries: [series('only-here', [])],
    localSyncedSeries: [series('all-local', ['l1', 'l2']), series('mixed', ['l1', 's1']), series('only-here', [])],
    serverSyncedSeries: [series('mixed', ['l1', 's1']), series('empty', [])],
  };
  it.each([
    { offline: true, id: 'mixed', local: true },
    { offline: false, id: 'mixed', local: false },
    { offline: false, id: 'all-local', local: true },
    { offline: false, id: 'only-here', local: true },
    { offline: false, id: 'empty', local: false },
    { offline: false, id: null, local: false },
  ])('offline $offline, series $id -> local $local', ({ offline, id, local }) => {
    expect(seriesPathIsLocal(offline, id, lists)).toBe(local);
  });
});

describe('runPathOp', () => {
  type Case = { name: string; local: boolean; mirrored: boolean; service: () => Promise<unknown>; queued: unknown[]; result: unknown };
  const cases: Case[] = [
    { name: 'the local path calls only the command and queues nothing', local: true, mirrored: true, service: async () => 'svc', queued: [], result: 'loc' },
    { name: 'a book kept on both sides queues the mirror with the answered id', local: false, mirrored: true, service: async () => 'id-9', queued: [['add_chapter', { title: 'T', chapterId: 'id-9' }]], result: 'id-9' },
    { name: 'a false service answer still queues', local: false, mirrored: true, service: async () => false, queued: [['add_chapter', { title: 'T', chapterId: false }]], result: false },
    { name: 'a book kept only on the server queues nothing', local: false, mirrored: false, service: async () => 'id-9', queued: [], result: 'id-9' },
  ];
  it.each(cases)('$name', async ({ local, mirrored, service, queued, result }) => {
    const addToQueue = vi.fn();
    const localCall = vi.fn(async () => 'loc');
    const serviceCall = vi.fn(service);
    const answer = await runPathOp(
      { local: localCall, service: serviceCall, mirror: { channel: 'add_chapter', data: (id: unknown) => ({ title: 'T', chapterId: id }) } },
      local,
      () => mirrored,
      addToQueue,
    );
    expect(answer).toBe(result);
    expect(localCall).toHaveBeenCalledTimes(local ? 1 : 0);
    expect(serviceCall).toHaveBeenCalledTimes(local ? 0 : 1);
    expect(addToQueue.mock.calls).toEqual(queued);
  });

  it('a service error queues nothing and reaches the caller', async () => {
    const addToQueue = vi.fn();
    const op = { local: async () => true, service: async () => Promise.reject(new Error('Livre non trouvé.')), mirror: { channel: 'remove_chapter' as const, data: { chapterId: 'c' } } };
    await expect(runPathOp(op, false, () => true, addToQueue)).rejects.toThrow('Livre non trouvé.');
    expect(addToQueue).not.toHaveBeenCalled();
  });

  it('the mirror test is made once the request resolved, not before', async () => {
    let kept = false;
    const addToQueue = vi.fn();
    const service = async () => {
      kept = true; // the lists changed while the request ran
      return true;
    };
    await runPathOp({ local: async () => true, service, mirror: { channel: 'update_chapter', data: {} } }, false, () => kept, addToQueue);
    expect(addToQueue).toHaveBeenCalledWith('update_chapter', {});
  });

  describe('reading back the rows a request changed', () => {
    const request = vi.fn(async (key: string, input: unknown) => ({ key, input, characters: [{ character_id: 'ch1' }] }));
    const target = { side: 'books' as const, id: 'b1', request };
    const op = (rows: () => unknown) => ({ local: async () => 'loc', service: async () => 'ch1', readBack: rows as never });

    it('queues, in its place, the service’s copy of exactly those rows for the receiving command', async () => {
      request.mockClear();
      const addToQueue = vi.fn();
      await runPathOp(op(() => ({ characters: ['ch1'] })), false, () => true, addToQueue, target);
      expect(addToQueue).toHaveBeenCalledTimes(1);
      const [channel, data] = addToQueue.mock.calls[0];
      expect(channel).toBe('sync_book_to_client');
      const rows = (await data) as { key: string; input: { bookToSync: Record<string, unknown> } };
      expect(rows.key).toBe('POST book/sync/server-to-client');
      expect(rows.input.bookToSync).toMatchObject({ id: 'b1', characters: ['ch1'], chapters: [], notes: [], guideLine: false });
    });

    it.each([
      { name: 'a book kept only on the service', local: false, mirrored: false, rows: { characters: ['ch1'] } },
      { name: 'the local path', local: true, mirrored: true, rows: { characters: ['ch1'] } },
    ])('reads nothing back on $name', async ({ local, mirrored, rows }) => {
      request.mockClear();
      const addToQueue = vi.fn();
      await runPathOp(op(() => rows), local, () => mirrored, addToQueue, target);
      expect(addToQueue).not.toHaveBeenCalled();
      expect(request).not.toHaveBeenCalled();
    });

    it('a change naming no row queues a read that asks nothing and stores nothing', async () => {
      request.mockClear();
      const addToQueue = vi.fn();
      await runPathOp(op(() => ({ characters: [''] })), false, () => true, addToQueue, target);
      await expect(addToQueue.mock.calls[0][1]).resolves.toBeNull();
      expect(request).not.toHaveBeenCalled();
    });
  });
});

it.each([
  [true, false],
  ['chapter-id', false],
  [[], false],
  [{ success: true }, false],
  [false, true],
  [null, true],
  [undefined, true],
  ['', true],
  [{ success: false }, true],
  [new Error('x'), true],
])('isFailure(%j) is %s', (answer, failure) => {
  expect(isFailure(answer)).toBe(failure);
});
