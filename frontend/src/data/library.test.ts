import { beforeEach, describe, expect, it, vi } from 'vitest';

// Every call of the library goes through these two modules: record what each operation asks.
const calls: string[] = [];
const answers = new Map<string, unknown>();
function answer(name: string, args: unknown) {
  calls.push(args === undefined ? name : `${name} ${JSON.stringify(args)}`);
  const a = answers.get(name);
  if (a instanceof Error) return Promise.reject(a);
  return Promise.resolve(typeof a === 'function' ? a(args) : a);
}
// The service as the screens reach it (useServiceApi): key and input.
const api = ((key: string, input: unknown) => answer(key, input)) as unknown as import('./library').ServiceApi;
vi.mock('../api/commands', () => ({
  getBooks: () => answer('get_books', undefined),
  getSeriesList: () => answer('get_series_list', undefined),
  deleteBook: (id: string) => answer('delete_book', id),
  createBook: (r: unknown) => answer('create_book', r),
  uploadBookToServer: (id: string) => answer('upload_book_to_server', id),
  createSeries: (r: unknown) => answer('create_series', r),
  getBookBasicInformation: (id: string) => answer('get_book_basic_information', id),
  offlineModeGet: () => answer('offline_mode_get', undefined),
}));

// The calls a start makes itself, with the stored token: recorded with it.
vi.mock('../api/endpoints', () => ({
  callApi: (key: string, _input: unknown, options: { token: string }) => {
    calls.push(`${key} as ${options.token}`);
    return Promise.resolve(answers.get(key));
  },
  uploadApi: () => Promise.reject(new Error('not in these tests')),
}));

const { ServiceAnswerTooLargeError } = await import('../api/shell');
const { ForeignAnswerError } = await import('../api/client');
const { createBookOn, deleteBookOp, loadLibrary, newBookRecord } = await import('./library');
const { prefetchLocalLibrary, prefetchServiceLibrary } = await import('./earlyLibrary');
const { runPathOp } = await import('./path');
beforeEach(() => {
  calls.length = 0;
  answers.clear();
});

describe('deleting a book from its card', () => {
  // `local`: the path rule chose this machine (offline, or a book kept only here).
  const cases = [
    { name: 'the local path: this machine only, even for a book kept on both sides', local: true, keptHere: true, want: ['delete_book "b"'], fails: false },
    { name: 'kept on the service only: the service', local: false, keptHere: false, want: ['DELETE book/delete {"id":"b"}'], fails: false },
    { name: 'kept on both sides: the service, then this machine', local: false, keptHere: true, want: ['DELETE book/delete {"id":"b"}', 'delete_book "b"'], fails: false },
    {
      name: 'the service refuses: this machine keeps its copy',
      local: false,
      keptHere: true,
      service: false,
      want: ['DELETE book/delete {"id":"b"}'],
      fails: true,
    },
    {
      name: 'this machine refuses after the service deleted: a failure',
      local: false,
      keptHere: true,
      here: false,
      want: ['DELETE book/delete {"id":"b"}', 'delete_book "b"'],
      fails: true,
    },
    { name: 'a refused local delete is a failure', local: true, keptHere: false, here: false, want: ['delete_book "b"'], fails: true },
  ] as const;
  it.each(cases)('$name', async (c) => {
    answers.set('DELETE book/delete', 'service' in c ? c.service : true);
    answers.set('delete_book', 'here' in c ? c.here : true);
    const run = runPathOp(deleteBookOp(api, 'b', c.keptHere), c.local, () => false, () => {});
    await (c.fails ? expect(run).rejects.toThrow() : expect(run).resolves.toBeUndefined());
    expect(calls).toEqual(c.want);
  });
});

describe('creating a book with its storage choice', () => {
  const cases = [
    {
      mode: 'server',
      set: {},
      want: { id: 'srv', lists: { server: true, local: false }, uploadFailed: false },
      calls: ['POST book/add {"title":"Tt","subTitle":"s","serie":0}'],
    },
    { mode: 'local', set: {}, want: { id: 'loc', lists: { server: false, local: true }, uploadFailed: false }, calls: ['create_book {"title":"Tt","subTitle":"s"}'] },
    {
      mode: 'both',
      set: {},
      want: { id: 'loc', lists: { server: true, local: true }, uploadFailed: false },
      calls: ['create_book {"title":"Tt","subTitle":"s"}', 'upload_book_to_server "loc"', 'POST book/sync/upload {"book":{"bookId":"loc"}}'],
    },
    {
      mode: 'both',
      set: { 'POST book/sync/upload': false },
      want: { id: 'loc', lists: { server: false, local: true }, uploadFailed: true },
      calls: ['create_book {"title":"Tt","subTitle":"s"}', 'upload_book_to_server "loc"', 'POST book/sync/upload {"book":{"bookId":"loc"}}'],
    },
    {
      mode: 'both',
      set: { upload_book_to_server: new Error('Livre non trouvé.') },
      want: { id: 'loc', lists: { server: false, local: true }, uploadFailed: true },
      calls: ['create_book {"title":"Tt","subTitle":"s"}', 'upload_book_to_server "loc"'],
    },
  ] as const;
  it.each(cases)('$mode with $set', async (c) => {
    answers.set('POST book/add', 'srv');
    answers.set('create_book', 'loc');
    answers.set('upload_book_to_server', (id: string) => ({ bookId: id }));
    answers.set('POST book/sync/upload', true);
    for (const [k, v] of Object.entries(c.set)) answers.set(k, v);
    expect(await createBookOn(api, c.mode, 'Tt', 's')).toEqual(c.want);
    expect(calls).toEqual(c.calls);
  });

  it('an empty id from the service is a failed creation, not a book', async () => {
    answers.set('POST book/add', '');
    await expect(createBookOn(api, 'server', 'Tt', '')).rejects.toThrow();
  });
});

describe('loading the library', () => {
  it('offline with the store closed asks nothing and shows nothing', async () => {
    expect(await loadLibrary(api, true, false)).toEqual({ books: [], series: [] });
    expect(calls).toEqual([]);
  });

  it('online with the store closed asks only the service', async () => {
    answers.set('GET books', [{ bookId: 'b', title: 'B', coverImage: '' }]);
    answers.set('GET series/list', []);
    const library = await loadLibrary(api, false, false);
    expect(calls.sort()).toEqual(['GET books {}', 'GET series/list {}']);
    expect(library.books.map((b) => [b.bookId, b.localBook])).toEqual([['b', false]]);
  });

  it.each([
    ['refused as too large', () => new ServiceAnswerTooLargeError('answer too large: more than 4194304 bytes')],
    ['not of its shape', () => new ForeignAnswerError(200, 'GET books: not a list')],
  ])("the service's book list %s: this machine's books stay shown, with the failure to tell", async (_, failure) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const error = failure();
    answers.set('GET books', error);
    answers.set('GET series/list', []);
    answers.set('get_books', [{ bookId: 'here', title: 'Sur les rails', coverImage: '' }]);
    answers.set('get_series_list', []);
    const library = await loadLibrary(api, false, true);
    expect(library.books.map((b) => [b.bookId, b.title])).toEqual([['here', 'Sur les rails']]);
    expect(library.serviceFailure).toBe(error);
    log.mockRestore();
  });

  it('the first load takes the lists a start asked for its token, once; a later load, or another token, asks anew', async () => {
    answers.set('GET books', [{ bookId: 'b', title: 'B', coverImage: '' }]);
    answers.set('GET series/list', []);
    answers.set('get_books', []);
    answers.set('get_series_list', []);
    const everyList = ['GET books {}', 'GET series/list {}', 'get_books', 'get_series_list'];
    prefetchServiceLibrary('tok', 'fr');
    prefetchLocalLibrary();
    expect(calls.splice(0).sort()).toEqual(['GET books as tok', 'GET series/list as tok', 'get_books', 'get_series_list']);
    const first = await loadLibrary(api, false, true, 'tok');
    expect(calls).toEqual([]);
    expect(first.books.map((b) => b.bookId)).toEqual(['b']);
    await loadLibrary(api, false, true, 'tok');
    expect(calls.splice(0).sort()).toEqual(everyList);
    // Asked with a token the session no longer holds (signed in again meanwhile): not taken.
    prefetchServiceLibrary('old', 'fr');
    calls.length = 0;
    await loadLibrary(api, false, true, 'tok');
    expect(calls.sort()).toEqual(everyList);
  });
});

it('the record of a new book lists nothing and carries the time with its fraction', () => {
  const record = newBookRecord('id', 'T', null, 1_700_000_000_123);
  expect(record).toMatchObject({ id: 'id', title: 'T', subTitle: null, seriesId: null, lastUpdate: 1_700_000_000.123, chapters: [], guideLine: null, noteTags: [] });
});
