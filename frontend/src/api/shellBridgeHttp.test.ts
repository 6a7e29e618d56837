// The page side of the shell's HTTP facility (src/shell/bridge.js), run against a scripted shell:
// which messages a response costs and what read() and cancel() give.
import { readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';

type Reply = Record<string, unknown>;
const source = readFileSync(new URL('../../../src/shell/bridge.js', import.meta.url), 'utf8').trim().replace(/;$/, '');
const b64 = (text: string) => Buffer.from(text).toString('base64');

/** The bridge over a shell that answers each operation from `answers` in turn; records what was posted. */
function bridgeOver(answers: Record<string, Reply[]>) {
  const posted: string[] = [];
  // As in a page, `window.document` is the page's own document until a reload replaces it.
  const document = { addEventListener() {} };
  const window: Record<string, unknown> = {
    document,
    webkit: {
      messageHandlers: {
        pennox: {
          postMessage: (text: string) => {
            const { cmd } = JSON.parse(text) as { cmd: string };
            posted.push(cmd);
            const next = answers[cmd]?.shift();
            return Promise.resolve(next === undefined ? '0"unexpected"' : `1${JSON.stringify(next)}`);
          },
        },
      },
    },
  };
  const context = { window, document, atob, btoa, Uint8Array, ArrayBuffer, Promise, JSON, Object, String };
  runInNewContext(`(${source})('main')`, context);
  const api = (window as { __PENNOX__: { http: { fetch(r: unknown): Promise<{ read(): Promise<Uint8Array | null>; cancel(): Promise<void>; status: number }> } } }).__PENNOX__;
  return { http: api.http, posted, replacePage: () => (window.document = { addEventListener() {} }) };
}

const head = { status: 200, statusText: 'OK', url: 'http://localhost:3001/x', headers: [], rid: 17 };
const text = (b: Uint8Array | null) => (b === null ? null : new TextDecoder().decode(b));

describe('the bridge’s HTTP responses', () => {
  it('a response that came whole with its head costs one message: started, sent and read at once', async () => {
    const { http, posted } = bridgeOver({ 'plugin:http|fetch': [{ ...head, chunk: b64('{"a":1}'), done: true }] });
    const r = await http.fetch({ method: 'GET', url: 'http://localhost:3001/x' });
    expect([text(await r.read()), await r.read()]).toEqual(['{"a":1}', null]);
    await r.cancel();
    expect(posted).toEqual(['plugin:http|fetch']);
  });

  it('streams the rest of a body in the chunks the shell holds, and ends with its last answer', async () => {
    const { http, posted } = bridgeOver({
      'plugin:http|fetch': [{ ...head, chunk: b64('one ') }],
      'plugin:http|fetch_read_body': [{ rid: 17, chunk: b64('two three') }, { rid: 17, chunk: b64(' four'), done: true }],
    });
    const r = await http.fetch({ method: 'GET', url: 'http://localhost:3001/x' });
    const got: (string | null)[] = [];
    for (let i = 0; i < 4; i++) got.push(text(await r.read()));
    expect(got).toEqual(['one ', 'two three', ' four', null]);
    expect(posted.filter((p) => p === 'plugin:http|fetch_read_body')).toHaveLength(2);
  });

  it('an empty answer that ends the body reads as its end', async () => {
    const { http } = bridgeOver({ 'plugin:http|fetch': [head], 'plugin:http|fetch_read_body': [{ rid: 17, done: true }] });
    const r = await http.fetch({ method: 'GET', url: 'http://localhost:3001/x' });
    expect([await r.read(), await r.read()]).toEqual([null, null]);
  });

  it('gives a page replaced by a reload nothing of its calls: their answers settle nothing', async () => {
    const { http, replacePage } = bridgeOver({ 'plugin:http|fetch': [head] });
    let settled = false;
    const call = http.fetch({ method: 'GET', url: 'http://localhost:3001/x' }).then(
      () => (settled = true),
      () => (settled = true),
    );
    replacePage();
    await Promise.race([call, new Promise((r) => setTimeout(r, 50))]);
    expect(settled).toBe(false);
  });
});
