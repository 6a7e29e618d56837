import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ForeignAnswerError, isCreate, resetPlatformCache } from '../client';
import { callApi, endpoints, splitKey, type EndpointKey } from '../endpoints';
import i18n from '../../i18n';
import { installFakeBridge, removeFakeBridge } from '../../test/fakeBridge';
import { checkAnswer, hasAnswerShape, isServiceId, onAnswerTrimmed } from './shapes';

const kId = '3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b';
const kToken = 'a'.repeat(64);
const book = (over: Record<string, unknown> = {}) => ({ bookId: kId, title: 'Le Phare', subTitle: '', totalWordCount: 12, coverImage: null, ...over });

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe('the answers of the routes', () => {
  it.each([
    ['POST chapter/content', true, true],
    ['POST chapter/content', '<!DOCTYPE html><html>Wi-Fi</html>', 'refused'],
    ['POST chapter/content', { ok: true }, 'refused'],
    ['POST chapter/content', { stored: true, textConflicts: [], sendBack: {} }, { stored: true, textConflicts: [], sendBack: {} }],
    ['POST chapter/content', { stored: true, textConflicts: 'none', sendBack: {} }, 'refused'],
    ['POST chapter/add', kId, kId],
    ['POST chapter/add', '<!DOCTYPE html><html>Wi-Fi</html>', 'refused'],
    ['POST chapter/add', '', 'refused'],
    ['POST chapter/add', `${kId}x`, 'refused'],
    ['POST note/add', 42, 'refused'],
    ['POST login', kToken, kToken],
    ['POST login', '<!DOCTYPE html>', 'refused'],
    ['POST login', { requiresTwoFactor: true, pendingToken: kToken }, { requiresTwoFactor: true, pendingToken: kToken }],
    ['POST login', { requiresTwoFactor: true, pendingToken: '<b>' }, 'refused'],
    ['POST login', {}, 'refused'],
    ['POST twofactor/validate', null, 'refused'],
    ['GET user/infos', { id: kId, username: 'ana', email: 'a@b.c' }, { id: kId, username: 'ana', email: 'a@b.c' }],
    // Fields of another type are left out; without an id it is no author's record.
    ['GET user/infos', { id: kId, username: 7, email: ['x'], twoFactorEnabled: 'yes' }, { id: kId }],
    ['GET user/infos', { id: 12, username: 'ana' }, 'refused'],
    ['GET user/infos', { id: '' }, 'refused'],
    ['GET user/infos', [], 'refused'],
    ['GET user/terms/accepted', 'yes', 'refused'],
    ['GET books', { books: [] }, 'refused'],
    // The creates that answer a record: one with an id of the service's form, nothing else.
    ['POST spell/add', { id: kId, name: 'Feu', description: '', appearance: '', tags: [], powerLevel: null }, { id: kId, name: 'Feu', description: '', appearance: '', tags: [], powerLevel: null }],
    ['POST spell/add', { id: 'pas-un-id/../../x', name: 'Feu' }, 'refused'],
    ['POST spell/add', { status: 'ok' }, 'refused'],
    ['POST spell/tag/add', { id: kId, name: 'Ombre', color: '#51AE84' }, { id: kId, name: 'Ombre', color: '#51AE84' }],
    ['POST spell/tag/add', { status: 'ok' }, 'refused'],
    ['POST spell/tag/add', kId, 'refused'],
    ['POST note/tag/add', { id: kId, name: 'Ombre', color: 7 }, { id: kId, name: 'Ombre' }],
    ['POST note/tag/add', { id: `${kId}/..`, name: 'Ombre' }, 'refused'],
    ['POST book/import', { bookId: kId }, { bookId: kId }],
    ['POST book/import', { bookId: 'livre' }, 'refused'],
    ['POST series/book/add', true, true],
    ['POST series/book/add', { status: 'ok' }, 'refused'],
    // A route without a shape of its own passes as it came (it was JSON).
    ['GET note/list', { anything: 1 }, { anything: 1 }],
  ])('%s answering %j', (key, answer, expected) => {
    if (expected === 'refused') expect(() => checkAnswer(key, answer)).toThrow(ForeignAnswerError);
    else expect(checkAnswer(key, answer)).toEqual(expected);
  });

  it('a list keeps its entries of the shape, leaves out the others, and says so', () => {
    const heard: [string, number][] = [];
    const stop = onAnswerTrimmed((key, dropped) => heard.push([key, dropped]));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const list = [book(), book({ bookId: 5 }), 'x', null, book({ title: { fr: 'x' } }), book({ totalWordCount: '12' }), book({ bookId: 'b2', title: 'Deux' })];
    expect(checkAnswer('GET books', list)).toEqual([book(), book({ bookId: 'b2', title: 'Deux' })]);
    expect(heard).toEqual([['GET books', 5]]);
    checkAnswer('GET books', [book()]);
    expect(heard).toHaveLength(1);
    stop();
  });

  it.each([
    [kId, true],
    [kId.toUpperCase(), true],
    ['3f2b8c1e9a4d4e6f8b2a1c3d5e7f9a0b', false],
    [` ${kId}`, false],
    ['<html>', false],
    [null, false],
  ])('%j is an id of the service: %s', (id, expected) => {
    expect(isServiceId(id)).toBe(expected);
  });
});

it('every create the window sends has the shape of its answer checked', () => {
  const creates = (Object.keys(endpoints) as EndpointKey[]).filter((key) => {
    const { method, path } = splitKey(key);
    return endpoints[key].kind === 'json' && isCreate(method, path);
  });
  expect(creates.length).toBeGreaterThan(0);
  expect(creates.filter((key) => !hasAnswerShape(key))).toEqual([]);
});

describe('through the client', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    resetPlatformCache();
    fake = installFakeBridge();
    fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_platform' ? 'linux' : null));
  });
  afterEach(removeFakeBridge);
  const answer = (body: string, type: string) => {
    const bytes = new TextEncoder().encode(body);
    let sent = false;
    fake.http.fetch.mockResolvedValue({
      status: 200,
      statusText: 'OK',
      url: 'x',
      headers: [['content-type', type]],
      read: async () => (sent ? null : ((sent = true), bytes)),
      cancel: async () => {},
    });
  };

  const answerJson = (value: unknown) => {
    const bytes = new TextEncoder().encode(JSON.stringify(value));
    let sent = false;
    return {
      status: 200,
      statusText: 'OK',
      url: 'x',
      headers: [['content-type', 'application/json']] as [string, string][],
      read: async () => (sent ? null : ((sent = true), bytes)),
      cancel: async () => {},
    };
  };
  const keyOf = (call: number) => fake.http.fetch.mock.calls[call][0].headers.find(([name]) => name.toLowerCase() === 'idempotency-key')?.[1];

  it.each([
    ['an answer of another shape', { status: 'ok' }],
    ['a record whose id is not of the service', { id: 'pas-un-id/../../x', name: 'Ombre', color: '#51AE84' }],
  ])('a create given %s fails, and the next click is the same create', async (_, foreign) => {
    const tag = { id: kId, name: 'Ombre', color: '#51AE84' };
    const body = { bookId: kId, name: 'Ombre', color: '#51AE84' };
    fake.http.fetch.mockResolvedValueOnce(answerJson(foreign)).mockResolvedValueOnce(answerJson(tag)).mockResolvedValueOnce(answerJson(tag));
    const error = await callApi('POST spell/tag/add', body, { token: 't' }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ForeignAnswerError);
    // Not "nothing was done": the service may have made it, and says so at the next click.
    expect((error as Error).message).toBe(i18n.t('errors.foreignCreate'));
    expect(await callApi('POST spell/tag/add', body, { token: 't' })).toEqual(tag);
    expect(keyOf(1)).toBe(keyOf(0));
    // Answered, the create is done: the same click again is a new one.
    await callApi('POST spell/tag/add', body, { token: 't' });
    expect(keyOf(2)).not.toBe(keyOf(0));
  });

  it.each([
    ["a portal's page for a save", 'POST chapter/content', '<!DOCTYPE html><html><body>Connectez-vous au Wi-Fi</body></html>', 'text/html; charset=utf-8'],
    ["a portal's page for a create", 'POST chapter/add', '<!DOCTYPE html><html><body>Connectez-vous au Wi-Fi</body></html>', 'text/html'],
    ["a portal's JSON for a create", 'POST chapter/add', '"<!DOCTYPE html>"', 'application/json'],
    ["a portal's page for the author", 'GET user/infos', '<html>login</html>', 'text/html'],
  ] as const)('%s fails the request', async (_, key, body, type) => {
    answer(body, type);
    await expect(callApi(key, {} as never, { token: 't' })).rejects.toThrow(ForeignAnswerError);
  });
});
