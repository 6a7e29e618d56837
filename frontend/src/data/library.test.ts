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
vi.mock('../api/endpoints', () => ({
  callApi: (key: string, input: unknown) => answer(key, input),
  uploadApi: (key: string) => answer(key, undefined),
}));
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

const { createBook, createSeries, deleteBookEverywhere, loadLibrary } = await import('./library');

const context = (offline: boolean, dbReady = true) => ({ token: 't', lang: 'fr' as const, offline: () => offline, dbReady });
beforeEach(() => {
  calls.length = 0;
  answers.clear();
});

describe('deleting a book from its card', () => {
  const cases = [
    { name: 'offline: this machine, whatever the sides', offline: true, sides: 'both', want: ['delete_book "b"'], fails: false },
    { name: 'kept here only: this machine', offline: false, sides: 'local', want: ['delete_book "b"'], fails: false },
    { name: 'kept on the service only: the service', offline: false, sides: 'server', want: ['DELETE book/delete {"id":"b"}'], fails: false },
    { name: 'kept on both sides: the service, then this machine', offline: false, sides: 'both', want: ['DELETE book/delete {"id":"b"}', 'delete_book "b"'], fails: false },
    {
      name: 'the service refuses: this machine keeps its copy',
      offline: false,
      sides: 'both',
      service: false,
      want: ['DELETE book/delete {"id":"b"}'],
      fails: true,
    },
    {
      name: 'this machine refuses after the service deleted: a failure',
      offline: false,
      sides: 'both',
      local: false,
      want: ['DELETE book/delete {"id":"b"}', 'delete_book "b"'],
      fails: true,
    },
  ] as const;
  it.each(cases)('$name', async (c) => {
    answers.set('DELETE book/delete', 'service' in c ? c.service : true);
    answers.set('delete_book', 'local' in c ? c.local : true);
    const run = deleteBookEverywhere(context(c.offline), 'b', c.sides);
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
    expect(await createBook(context(false), c.mode, 'Tt', 's')).toEqual(c.want);
    expect(calls).toEqual(c.calls);
  });

  it('an empty id from the service is a failed creation, not a book', async () => {
    answers.set('POST book/add', '');
    await expect(createBook(context(false), 'server', 'Tt', '')).rejects.toThrow();
  });
});

describe('loading the library', () => {
  it('offline with the store closed asks nothing and shows nothing', async () => {
    expect(await loadLibrary(context(true, false))).toEqual({ books: [], series: [] });
    expect(calls).toEqual([]);
  });

  it('online with the store closed asks only the service', async () => {
    answers.set('GET books', [{ bookId: 'b', title: 'B', coverImage: '' }]);
    answers.set('GET series/list', []);
    const library = await loadLibrary(context(false, false));
    expect(calls.sort()).toEqual(['GET books {}', 'GET series/list {}']);
    expect(library.books.map((b) => [b.bookId, b.localBook])).toEqual([['b', false]]);
  });
});

it('a new series goes to this machine offline and to the service online, an empty description as empty text', async () => {
  answers.set('create_series', 'ls');
  answers.set('POST series/add', 'ss');
  expect(await createSeries(context(true), 'Nord', '', ['a'])).toBe('ls');
  expect(await createSeries(context(false), 'Nord', 'd', [])).toBe('ss');
  expect(calls).toEqual(['create_series {"name":"Nord","description":"","bookIds":["a"]}', 'POST series/add {"name":"Nord","description":"d","bookIds":[]}']);
});
