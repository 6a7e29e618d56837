import { beforeEach, describe, expect, it } from 'vitest';
import { ApiError } from '../api/client';
import { resetAssistantAvailability, runStream } from './streamRun';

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
    expect(first).toEqual({ kind: 'failed', message: "L'assistant n'est pas configuré sur ce service." });
    expect(second).toEqual({ kind: 'failed', message: null });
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
