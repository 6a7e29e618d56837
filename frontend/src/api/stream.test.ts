import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '../i18n';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { ForeignAnswerError, resetPlatformCache } from './client';
import { markServiceReached, serviceUnreachable } from './shell';
import { readEventStream, startStream } from './stream';

function readerOf(chunks: (Uint8Array | Error)[]) {
  let i = 0;
  return {
    read: async () => {
      if (i >= chunks.length) return { done: true, value: undefined };
      const c = chunks[i++];
      if (c instanceof Error) throw c;
      return { done: false, value: c };
    },
  } as unknown as ReadableStreamDefaultReader<Uint8Array>;
}
const bytes = (s: string) => new TextEncoder().encode(s);

async function run(chunks: (Uint8Array | Error)[]) {
  const events: unknown[] = [];
  const bad: string[] = [];
  const end = await readEventStream(readerOf(chunks), { onEvent: (e) => events.push(e), onParseError: (l) => bad.push(l) });
  return { events, bad, end: end.kind };
}

describe('readEventStream', () => {
  const e = bytes('data: {"content":"é"}\n');
  it.each([
    ['a UTF-8 character split across chunks', [e.slice(0, 19), e.slice(19)], [{ content: 'é' }], 0, 'ended'],
    ['a "data:" line split across chunks', [bytes('da'), bytes('ta: {"content":"a"}\nda'), bytes('ta: {"title":"T"}\n')], [{ content: 'a' }, { title: 'T' }], 0, 'ended'],
    ['a cut JSON line, then a good one', [bytes('data: {"content":"a\ndata: {"content":"b"}\n')], [{ content: 'b' }], 1, 'ended'],
    ['other lines and CRLF', [bytes(': keep-alive\r\nevent: x\r\ndata: {"content":"c"}\r\n')], [{ content: 'c' }], 0, 'ended'],
    ['a last line without a line feed', [bytes('data: {"content":"d"}')], [{ content: 'd' }], 0, 'ended'],
    ['an error event mid-stream', [bytes('data: {"content":"a"}\ndata: {"error":"Quota atteint"}\n'), bytes('data: {"content":"b"}\n')], [{ content: 'a' }, { error: 'Quota atteint' }, { content: 'b' }], 0, 'ended'],
    ['a failed read', [bytes('data: {"content":"a"}\n'), new Error('reset')], [{ content: 'a' }], 0, 'failed'],
  ])('%s', async (_, chunks, events, bad, end) => {
    expect(await run(chunks as (Uint8Array | Error)[])).toEqual({ events, bad: expect.any(Array), end });
    expect((await run(chunks as (Uint8Array | Error)[])).bad).toHaveLength(bad);
  });
});

describe('startStream', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    resetPlatformCache();
    fake = installFakeBridge();
  });
  afterEach(removeFakeBridge);

  const answer = (status: number, type: string | null, body: string) => {
    let sent = false;
    fake.http.fetch.mockResolvedValueOnce({
      status,
      statusText: 'OK',
      url: '',
      headers: type === null ? [] : [['content-type', type]],
      read: async () => (sent ? null : ((sent = true), new TextEncoder().encode(body))),
      cancel: async () => {},
    });
  };

  // Only the service's own event stream is read as the answer; any other 2xx is a page in its
  // place: a failed request in the interface's words, the service out of reach, the page in the log.
  it.each([
    { what: "a portal's sign-in page", status: 200, type: 'text/html; charset=utf-8', body: '<!DOCTYPE html><title>Wi-Fi Gare</title>', foreign: true },
    { what: 'a JSON answer', status: 200, type: 'application/json', body: '{"content":"x"}', foreign: true },
    { what: 'an answer without a type', status: 204, type: null, body: '', foreign: true },
    { what: "the service's stream", status: 200, type: 'text/event-stream', body: 'data: {"content":"a"}\n', foreign: false },
    { what: "the service's stream with a charset", status: 200, type: 'Text/Event-Stream; charset=utf-8', body: 'data: {"content":"a"}\n', foreign: false },
  ])('$what', async ({ status, type, body, foreign }) => {
    await i18n.changeLanguage('fr');
    markServiceReached(!foreign);
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    answer(status, type, body);
    const got = await startStream('lumora/chatbot/send', { message: 'Q' }, 't').catch((e: unknown) => e);
    if (foreign) {
      expect(got).toBeInstanceOf(ForeignAnswerError);
      expect((got as Error).message).toMatch(/ne vient pas du service d'écriture/);
      expect(serviceUnreachable()).toBe(true);
      if (body) expect(log.mock.calls.flat().join(' ')).toContain(body);
    } else {
      const events: unknown[] = [];
      await readEventStream(got as ReadableStreamDefaultReader<Uint8Array>, { onEvent: (e) => events.push(e), onParseError: () => {} });
      expect(events).toEqual([{ content: 'a' }]);
      expect(serviceUnreachable()).toBe(false);
    }
    log.mockRestore();
  });
});
