import { describe, expect, it } from 'vitest';
import { readEventStream } from './stream';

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
