// Streamed assistant answers: a body of lines, each event a "data: " line holding one JSON object.
import { rawApiUrl, readApiResponse, refuseForeignAnswer } from './client';
import { markServiceReached, shellFetch } from './shell';

export interface StreamHandlers<E> {
  /** One parsed event. */
  onEvent(event: E): void;
  /** A "data: " line whose JSON does not parse (shown with the feature's own text). */
  onParseError(line: string): void;
}

export type StreamEnd = { kind: 'ended' } | { kind: 'failed'; error: Error };

const kPrefix = 'data: ';

/**
 * Reads the body to its end. Characters and lines split across chunks are rejoined; every
 * "data: " line is parsed on its own, other lines are ignored. A failed read ends the reading and
 * is answered, not thrown, so that each feature decides what it means.
 */
export async function readEventStream<E = Record<string, unknown>>(
  reader: ReadableStreamDefaultReader<Uint8Array>,
  handlers: StreamHandlers<E>,
): Promise<StreamEnd> {
  const decoder = new TextDecoder('utf-8');
  let pending = '';
  const handle = (line: string) => {
    const text = line.endsWith('\r') ? line.slice(0, -1) : line;
    if (!text.startsWith(kPrefix)) return;
    let event: E;
    try {
      event = JSON.parse(text.slice(kPrefix.length)) as E;
    } catch {
      handlers.onParseError(text);
      return;
    }
    handlers.onEvent(event);
  };
  for (;;) {
    let chunk: ReadableStreamReadResult<Uint8Array>;
    try {
      chunk = await reader.read();
    } catch (e) {
      return { kind: 'failed', error: e instanceof Error ? e : new Error(String(e)) };
    }
    if (chunk.done) break;
    pending += decoder.decode(chunk.value, { stream: true });
    const lines = pending.split('\n');
    pending = lines.pop() ?? '';
    lines.forEach(handle);
  }
  pending += decoder.decode();
  if (pending) handle(pending);
  return { kind: 'ended' };
}

/** The four streamed endpoints. */
export type StreamPath = 'lumora/chatbot/send' | 'lumora/refine' | 'lumora/vizezuvadad/generate' | 'lumora/generate/short';

const kEventStream = 'text/event-stream';

/**
 * Starts a streamed request (POST, JSON, bearer token, no `lang`). A non-2xx status throws the
 * ApiError of the service's message; a 2xx that is not the service's event stream (a captive
 * portal's page) throws a ForeignAnswerError and puts the service out of reach, as any request's
 * foreign answer does. The caller reads (and may cancel) the answered reader.
 */
export async function startStream(path: StreamPath, body: unknown, token: string): Promise<ReadableStreamDefaultReader<Uint8Array>> {
  const response = await shellFetch(rawApiUrl(path), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify(body),
    // A generation may think a while before its first words, and run long.
    kind: 'stream',
  });
  if (!response.ok) await readApiResponse(response);
  const type = response.headers.get('content-type') ?? '';
  if (type.split(';')[0].trim().toLowerCase() !== kEventStream) await refuseForeignAnswer(response, kEventStream);
  markServiceReached(true);
  const reader = response.body?.getReader();
  if (!reader) throw new Error('no body');
  return reader;
}
