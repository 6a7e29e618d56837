import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '../i18n';
import { ApiError, ForeignAnswerError, isTokenRefused, apiDelete, apiGet, apiPost, apiUpload, buildApiUrl, onServiceBusy, readApiResponse, resetPlatformCache, retryAfterSeconds, ServiceBusyError } from './client';
import { appConfig } from './config';
import { ServiceAnswerTooLargeError, ServiceUnreachableError, serviceUnreachable } from './shell';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';

let fake: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  resetPlatformCache();
  fake = installFakeBridge();
  fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_platform' ? 'linux' : null));
});
afterEach(removeFakeBridge);

const base = appConfig.apiUrl;

describe('buildApiUrl', () => {
  it.each([
    ['note/list', { bookid: 'b1', seriesid: null }, 'fr', 'note/list?lang=fr&plateforme=linux&bookid=b1'],
    ['note/list', { a: undefined, b: 0, c: false, d: '' }, 'en', 'note/list?lang=en&plateforme=linux&b=0&c=false&d='],
    ['book/chapters?id=b 1', {}, 'fr', 'book/chapters?id=b+1&lang=fr&plateforme=linux'],
    ['dictionary/word', { word: 'belle âme' }, 'fr', 'dictionary/word?lang=fr&plateforme=linux&word=belle+%C3%A2me'],
    ['x', { lang: 'en' }, 'fr', 'x?lang=en&plateforme=linux'],
  ] as const)('%s %j (%s)', async (path, params, lang, expected) => {
    expect(await buildApiUrl(path, params, lang)).toBe(base + expected);
  });

  it('asks the platform once, and again after a failure', async () => {
    fake.invoke.mockRejectedValueOnce('no platform');
    await expect(buildApiUrl('a')).rejects.toThrow('no platform');
    await buildApiUrl('a');
    await buildApiUrl('b');
    expect(fake.invoke.mock.calls.filter(([c]) => c === 'get_platform')).toHaveLength(2);
  });

  it('asks the platform once for requests made together', async () => {
    await Promise.all([buildApiUrl('a'), buildApiUrl('b')]);
    expect(fake.invoke.mock.calls.filter(([c]) => c === 'get_platform')).toHaveLength(1);
  });
});

const response = (status: number, body: string, type?: string, statusText = 'Status Text') =>
  new Response(body, { status, statusText, headers: type ? { 'content-type': type } : {} });

describe('readApiResponse', () => {
  it.each([
    ['JSON message', response(401, '{"message":"Mot de passe incorrect."}', 'application/json'), 'Mot de passe incorrect.'],
    ['JSON string body', response(400, '"Code expiré"', 'application/json'), 'Code expiré'],
  ])('a failure of the service with %s keeps its text', async (_, r, message) => {
    const error = await readApiResponse(r).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', message, statusCode: r.status });
  });

  it.each([
    ['JSON with a charset', response(200, '{"a":1}', 'application/json; charset=utf-8'), { a: 1 }],
    ['a JSON string', response(200, '"tok"', 'application/json'), 'tok'],
  ])('a success with %s', async (_, r, value) => {
    expect(await readApiResponse(r)).toEqual(value);
  });

  // What did not come from the service: whatever its status, a failed request in the interface's
  // words, the raw words in the log.
  it.each([
    { lang: 'fr', what: "a portal's 200 page", r: () => response(200, '<!DOCTYPE html><title>Wi-Fi Gare</title>', 'text/html'), text: /ne vient pas du service/, raw: 'Wi-Fi Gare' },
    { lang: 'en', what: 'a 200 typed as plain text holding JSON', r: () => response(200, '{"a":1}', 'text/plain'), text: /did not come from the writing service/, raw: 'text/plain' },
    { lang: 'fr', what: 'a 200 without a type', r: () => response(200, 'tok'), text: /ne vient pas du service/, raw: 'tok' },
    { lang: 'fr', what: 'a 200 JSON answer cut on its way', r: () => response(200, '{"a":', 'application/json'), text: /ne vient pas du service/, raw: '{"a":' },
    { lang: 'fr', what: "a gateway's 502 page", r: () => response(502, '<html>Bad Gateway</html>', 'text/html', 'Bad Gateway'), text: /réseau a répondu à sa place \(erreur 502\)/, raw: 'Bad Gateway' },
    { lang: 'en', what: 'a failure without a message', r: () => response(500, '{"x":1}', 'application/json', ''), text: /answered in its place \(error 500\)/, raw: '{"x":1}' },
    { lang: 'fr', what: 'an empty message', r: () => response(400, '{"message":""}', 'application/json'), text: /erreur 400/, raw: 'Status Text' },
  ] as const)('$what ($lang) is no answer of the service', async ({ lang, r, text, raw }) => {
    await i18n.changeLanguage(lang);
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const error = await readApiResponse(r()).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ForeignAnswerError);
    expect(error).not.toBeInstanceOf(ApiError);
    expect((error as Error).message).toMatch(text);
    expect((error as Error).message).not.toContain(raw);
    expect(log.mock.calls.flat().join(' ')).toContain(raw);
    log.mockRestore();
  });

  it('signs out only on the service\'s own refusal of the token', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const refusal = async (r: Response) => readApiResponse(r).catch((e: unknown) => e);
    expect(isTokenRefused(await refusal(response(401, '{"message":"Session invalide."}', 'application/json')))).toBe(true);
    expect(isTokenRefused(await refusal(response(401, '<html>Sign in to the Wi-Fi</html>', 'text/html')))).toBe(false);
    expect(isTokenRefused(await refusal(response(302, '', 'text/html')))).toBe(false);
    expect(isTokenRefused(await refusal(response(200, '<html></html>', 'text/html')))).toBe(false);
    expect(isTokenRefused(await refusal(response(500, '{"message":"Erreur interne du service."}', 'application/json')))).toBe(false);
    vi.restoreAllMocks();
  });
});

describe('requests', () => {
  function answer(status = 200, body = 'true') {
    const bytes = new TextEncoder().encode(body);
    let sent = false;
    fake.http.fetch.mockResolvedValue({
      status,
      statusText: 'OK',
      url: 'x',
      headers: [['content-type', 'application/json']],
      read: async () => (sent ? null : ((sent = true), bytes)),
      cancel: async () => {},
    });
  }

  it('sends the bearer header even with an empty token', async () => {
    answer();
    await apiGet('books', '');
    expect(fake.http.fetch.mock.calls[0][0].headers).toContainEqual(['authorization', 'Bearer ']);
  });

  it('replaces a deletedAt of the caller with its own time in seconds', async () => {
    answer();
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_123_987);
    await apiDelete('book/delete', { id: 'b1', deletedAt: 5 }, 'tok', 'en');
    const sent = fake.http.fetch.mock.calls[0][0];
    expect(JSON.parse(new TextDecoder().decode(sent.body!))).toEqual({ id: 'b1', deletedAt: 1_700_000_123 });
    expect(sent.method).toBe('DELETE');
    vi.restoreAllMocks();
  });
});

describe('a writing service that cannot be reached', () => {
  const kTexts = {
    fr: "Le service d'écriture est injoignable pour le moment.",
    en: "The writing service can't be reached right now.",
  };
  const failedBody = () => ({
    status: 200,
    statusText: 'OK',
    url: `${base}chapter/whole`,
    headers: [['content-type', 'application/json']] as [string, string][],
    read: vi.fn(async () => Promise.reject('Failure when receiving data from the peer')),
    cancel: vi.fn(async () => {}),
  });
  it.each([
    { lang: 'fr', when: 'a save', cause: "Couldn't connect to server", call: () => apiPost('chapter/content/update', { content: 'x' }, 't0k', 'fr') },
    { lang: 'en', when: 'a save', cause: "Couldn't connect to server", call: () => apiPost('chapter/content/update', { content: 'x' }, 't0k', 'en') },
    { lang: 'fr', when: 'an upload', cause: "Couldn't resolve host name", call: () => apiUpload('book/cover', new Blob(['PNG']), 't0k', 'fr') },
    { lang: 'en', when: 'a read', cause: 'SSL connect error', call: () => apiGet('books', 't0k', 'en') },
    { lang: 'fr', when: 'an answer cut mid-body', cause: 'Failure when receiving data from the peer', call: () => apiGet('chapter/whole', 't0k', 'fr'), body: true },
  ] as const)('$when in $lang shows the interface text; the cause goes to the log', async ({ lang, cause, call, ...row }) => {
    await i18n.changeLanguage(lang);
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    if ('body' in row) fake.http.fetch.mockResolvedValueOnce(failedBody());
    else fake.http.fetch.mockRejectedValueOnce(cause);
    const error = await call().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ServiceUnreachableError);
    expect((error as Error).message).toBe(kTexts[lang]);
    expect(log.mock.calls.flat().join(' ')).toContain(cause);
    log.mockRestore();
  });

  it("an answer of the service keeps the service's own message", async () => {
    fake.http.fetch.mockResolvedValueOnce({
      status: 503,
      statusText: 'Service Unavailable',
      url: `${base}books`,
      headers: [['content-type', 'application/json']],
      read: vi.fn().mockResolvedValueOnce(new TextEncoder().encode('{"message":"En maintenance."}')).mockResolvedValue(null),
      cancel: vi.fn(async () => {}),
    });
    await expect(apiGet('books', 't0k')).rejects.toThrow(new ApiError('En maintenance.', 503));
  });
});

describe('sending: the bounds of each request and the key of a create', () => {
  function answerOnce(body = '"c1"') {
    const bytes = new TextEncoder().encode(body);
    let sent = false;
    fake.http.fetch.mockResolvedValueOnce({
      status: 200,
      statusText: 'OK',
      url: 'x',
      headers: [['content-type', 'application/json']],
      read: async () => (sent ? null : ((sent = true), bytes)),
      cancel: async () => {},
    });
  }
  const sent = (i: number) => fake.http.fetch.mock.calls[i][0];
  const keyOf = (i: number) => sent(i).headers.find(([n]) => n === 'idempotency-key')?.[1];

  it.each([
    ['GET', 'books', 'small'],
    ['GET', 'user/infos', 'small'],
    ['POST', 'login', 'small'],
    ['GET', 'book/chapters?id=b1', 'json'],
    ['POST', 'chapter/content', 'json'],
    ['POST', 'book/sync/upload', 'transfer'],
    ['POST', 'books/synced', 'transfer'],
    ['GET', 'book/sync/download', 'transfer'],
  ] as const)('%s %s is held to the %s bounds', async (method, path, kind) => {
    answerOnce('true');
    await (method === 'GET' ? apiGet(path, 't') : apiPost(path, {}, 't'));
    expect(sent(0).kind).toBe(kind);
  });

  it('a create sent again after its answer was lost carries the same key; once answered, the next one a new key', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const body = { bookId: 'b1', title: 'Le quai', chapterOrder: 2 };
    fake.http.fetch.mockRejectedValueOnce('Recv failure: Connection reset by peer');
    await expect(apiPost('chapter/add', body, 't')).rejects.toBeInstanceOf(ServiceUnreachableError);
    answerOnce();
    await apiPost('chapter/add', { ...body }, 't');
    answerOnce();
    await apiPost('chapter/add', body, 't');
    answerOnce();
    await apiPost('chapter/add', { ...body, title: 'Autre' }, 't');
    answerOnce('true');
    await apiPost('chapter/content', { chapterId: 'c1' }, 't');
    expect(keyOf(0)).toMatch(/^[0-9a-f-]{36}$/);
    expect(keyOf(1)).toBe(keyOf(0));
    expect(keyOf(2)).not.toBe(keyOf(0));
    expect(keyOf(3)).not.toBe(keyOf(2));
    expect(keyOf(4)).toBeUndefined();
    log.mockRestore();
  });

  it('a shell refusal of an answer past its size is its own error, with its text, and the service still counts as reached', async () => {
    await i18n.changeLanguage('fr');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.http.fetch.mockRejectedValueOnce('answer too large: more than 4194304 bytes');
    const error = await apiGet('books', 't').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ServiceAnswerTooLargeError);
    expect((error as Error).message).toBe('Le service d\'écriture a envoyé une réponse trop volumineuse pour être lue ; elle a été refusée.');
    expect(serviceUnreachable()).toBe(false);
    log.mockRestore();
  });
});

describe('whether the service counts as reached', () => {
  const answer = (status: number, type: string, body: string, more: [string, string][] = []) => {
    let sent = false;
    fake.http.fetch.mockResolvedValueOnce({
      status,
      statusText: 'x',
      url: `${base}books`,
      headers: [['content-type', type], ...more],
      read: async () => (sent ? null : ((sent = true), new TextEncoder().encode(body))),
      cancel: async () => {},
    });
  };
  const portal = () => answer(200, 'text/html', '<!DOCTYPE html><title>Wi-Fi Gare</title>');

  it("only the service's own answer (done, refused, busy) reaches it; a page in its place leaves it, or puts it, out of reach", async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const steps = [
      { what: 'no answer', give: () => fake.http.fetch.mockRejectedValueOnce("Couldn't connect to server"), unreachable: true },
      { what: "a portal's page", give: portal, unreachable: true },
      { what: "the service's refusal", give: () => answer(401, 'application/json', '{"message":"Session invalide."}'), unreachable: false },
      { what: "a portal's page once reached", give: portal, unreachable: true },
      { what: "the service's answer", give: () => answer(200, 'application/json', '[]'), unreachable: false },
      { what: "a gateway's page", give: () => answer(502, 'text/html', '<html>Bad Gateway</html>'), unreachable: true },
      { what: 'the service busy', give: () => answer(503, 'application/json', '{"message":"x"}', [['retry-after', '3']]), unreachable: false },
    ];
    const seen = [];
    for (const step of steps) {
      step.give();
      await apiGet('books', 't').catch(() => {});
      seen.push([step.what, serviceUnreachable()]);
    }
    expect(seen).toEqual(steps.map((s) => [s.what, s.unreachable]));
    log.mockRestore();
  });

  it("a create answered by a page in the service's place keeps its key: the next click is the same create", async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const body = { bookId: 'b1', title: 'Le buffet', chapterOrder: 2 };
    portal();
    await expect(apiPost('chapter/add', body, 't')).rejects.toBeInstanceOf(ForeignAnswerError);
    answer(200, 'application/json', '"c1"');
    await apiPost('chapter/add', body, 't');
    answer(200, 'application/json', '"c2"');
    await apiPost('chapter/add', body, 't');
    const keys = fake.http.fetch.mock.calls.map(([r]) => r.headers.find(([n]) => n === 'idempotency-key')?.[1]);
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
    log.mockRestore();
  });
});

describe('a busy service (503)', () => {
  it('is told apart from a failure and from no network: our text, the delay to wait, and those who listen told', async () => {
    const heard: number[] = [];
    const stop = onServiceBusy((s) => heard.push(s));
    const r = new Response('{"message":"Le service est très sollicité."}', { status: 503, headers: { 'content-type': 'application/json', 'retry-after': '7' } });
    const error = await readApiResponse(r).catch((e: unknown) => e);
    stop();
    expect(error).toBeInstanceOf(ServiceBusyError);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ statusCode: 503, retryAfterSeconds: 7, message: i18n.t('errors.serviceBusy') });
    expect(heard).toEqual([7]);
  });

  it.each([
    ['seconds', '3', 3],
    ['an HTTP date', new Date(1_000_000 + 20_000).toUTCString(), 20],
    ['none', null, 5],
    ['nonsense', 'soon', 5],
    ['zero', '0', 1],
    ['an hour', '3600', 300],
  ])('its Retry-After as %s', (_, value, seconds) => {
    expect(retryAfterSeconds(value, 1_000_000)).toBe(seconds);
  });
});
