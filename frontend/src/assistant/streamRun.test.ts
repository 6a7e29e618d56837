import { beforeEach, describe, expect, it } from 'vitest';
import { ApiError } from '../api/client';
import { resetAssistantAvailability, runGeneration, runStream } from './streamRun';

const bytes = (s: string) => new TextEncoder().encode(s);
function reader(chunks: string[], onCancel?: () => void) {
  let i = 0;
  let stopped = false;
  return {
    read: async () => (stopped || i >= chunks.length ? { done: true, value: undefined } : { done: false, value: bytes(chunks[i++]) }),
    cancel: async () => {
      stopped = true;
      onCancel?.();
    },
  } as unknown as ReadableStreamDefaultReader<Uint8Array>;
}

describe('runStream', () => {
  beforeEach(resetAssistantAvailability);

  it('the service\'s "not configured" refusal is said once, later ones show nothing', async () => {
    const refuse = async (): Promise<never> => {
      throw new ApiError("L'assistant n'est pas configuré sur ce service.", 503);
    };
    const first = await runStream(refuse, { onEvent: () => {}, onParseError: () => {} }).done;
    const second = await runStream(refuse, { onEvent: () => {}, onParseError: () => {} }).done;
    expect(first).toEqual({ kind: 'failed', message: "L'assistant n'est pas configuré sur ce service.", refused: true });
    expect(second).toEqual({ kind: 'failed', message: null, refused: true });
  });

  it('stop cancels the reader and no later event reaches the screen', async () => {
    const events: unknown[] = [];
    let freed = false;
    const r = reader(['data: {"content":"a"}\n', 'data: {"content":"b"}\n'], () => (freed = true));
    const run = runStream(async () => r, {
      onEvent: (e) => {
        events.push(e);
        run.cancel();
      },
      onParseError: () => {},
    });
    expect(await run.done).toEqual({ kind: 'cancelled' });
    expect(events).toEqual([{ content: 'a' }]);
    expect(freed).toBe(true);
  });

  it('a bad event is reported and reading goes on', async () => {
    const events: unknown[] = [];
    let bad = 0;
    const end = await runStream(async () => reader(['data: {oops\ndata: {"content":"x"}\n']), {
      onEvent: (e) => events.push(e),
      onParseError: () => bad++,
    }).done;
    expect([end.kind, bad, events]).toEqual(['ended', 1, [{ content: 'x' }]]);
  });
});

describe('runGeneration', () => {
  beforeEach(resetAssistantAvailability);
  const failing = (chunks: string[]) => {
    let i = 0;
    return {
      read: async () => {
        if (i < chunks.length) return { done: false, value: bytes(chunks[i++]) };
        throw new TypeError('Load failed');
      },
      cancel: async () => {},
    } as unknown as ReadableStreamDefaultReader<Uint8Array>;
  };

  it('only an answer closed by its done event, with no error event, is whole', async () => {
    const piece = 'data: {"content":"La mer "}\n';
    const cases: { name: string; open: () => ReadableStreamDefaultReader<Uint8Array>; end: unknown }[] = [
      { name: 'whole', open: () => reader([piece, 'data: {"content":"montait."}\n', 'data: {"done":true}\n']), end: { kind: 'whole' } },
      { name: 'error event upstream', open: () => reader([piece, 'data: {"error":"Réponse interrompue."}\n']), end: { kind: 'broken', message: '' } },
      { name: 'error, then a done', open: () => reader([piece, 'data: {"error":"x"}\n', 'data: {"done":true}\n']), end: { kind: 'broken', message: '' } },
      { name: 'ended without its done', open: () => reader([piece]), end: { kind: 'broken', message: '' } },
      { name: 'done cut in two reads', open: () => reader([piece, 'data: {"do', 'ne":true}\n']), end: { kind: 'whole' } },
      { name: 'read failed', open: () => failing([piece]), end: { kind: 'broken', message: 'Load failed' } },
    ];
    for (const c of cases) {
      const texts: string[] = [];
      const end = await runGeneration(async () => c.open(), {
        onEvent: (e) => typeof e.content === 'string' && texts.push(e.content),
        onParseError: () => {},
      }).done;
      expect([c.name, end], c.name).toEqual([c.name, c.end]);
      expect(texts[0], c.name).toBe('La mer ');
    }
  });

  it("a failed request is broken with its message, said refused only when the service refused it; a stop is a stop", async () => {
    const fail = (e: Error) =>
      runGeneration(async () => {
        throw e;
      }, { onEvent: () => {}, onParseError: () => {} }).done;
    expect(await fail(new ApiError('Conversation introuvable.', 404))).toEqual({ kind: 'broken', message: 'Conversation introuvable.', refused: true });
    // Lost on the way: the service may have acted on it.
    expect(await fail(new TypeError('Load failed'))).toEqual({ kind: 'broken', message: 'Load failed' });
    const run = runGeneration(async () => reader(['data: {"content":"a"}\n', 'data: {"done":true}\n']), {
      onEvent: () => run.cancel(),
      onParseError: () => {},
    });
    expect(await run.done).toEqual({ kind: 'stopped' });
  });
});
