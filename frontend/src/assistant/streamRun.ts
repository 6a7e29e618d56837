// One streamed generation as the screens run it: started, read event by event, cancelable by the
// stop button. A refused request ends with the service's message; the service's "not configured"
// answer (503) is remembered so that the panels say it once and keep to the tools that work.
import { useSyncExternalStore } from 'react';
import { ApiError } from '../api/client';
import { readEventStream } from '../api/stream';
import type { StreamEvent } from '../api/service/types';

/** `refused`: the service itself answered the request with a failure, so it did nothing of it. */
export type RunEnd = { kind: 'ended' } | { kind: 'cancelled' } | { kind: 'failed'; message: string | null; refused?: true };

/**
 * How a generated answer ended: whole (its closing `done` event came, no `error` event did),
 * stopped by the author, or broken — refused, cut off upstream (an `error` event) or ended
 * without its closing event. A broken answer's message is the text to show: '' when the feature
 * shows its own error text, null when it was already said.
 */
export type GenerationEnd = { kind: 'whole' } | { kind: 'stopped' } | { kind: 'broken'; message: string | null; refused?: true };

export interface GenerationRun {
  cancel(): void;
  done: Promise<GenerationEnd>;
}

export interface StreamRun {
  cancel(): void;
  done: Promise<RunEnd>;
}

export interface RunHandlers {
  onEvent(event: StreamEvent): void;
  onParseError(): void;
}

// ---- the assistant's availability on this service ----

let unavailable: string | null = null;
const watchers = new Set<() => void>();

/** Records the service's own text saying the assistant cannot generate; answers whether it is new. */
export function noteAssistantUnavailable(message: string): boolean {
  if (unavailable !== null) return false;
  unavailable = message;
  watchers.forEach((w) => w());
  return true;
}

/** The service's "not configured" text once it was met, else null. */
export function useAssistantUnavailable(): string | null {
  return useSyncExternalStore(
    (watch) => {
      watchers.add(watch);
      return () => watchers.delete(watch);
    },
    () => unavailable,
  );
}

/** Forgets the availability (tests). */
export function resetAssistantAvailability(): void {
  unavailable = null;
}

/** A failure's text for the screen: '' when the caller shows its own, null when it was already said. */
export function failureText(error: unknown): string | null {
  if (error instanceof ApiError && error.statusCode === 503) return noteAssistantUnavailable(error.message) ? error.message : null;
  return error instanceof Error ? error.message : '';
}

/**
 * Starts `open` (which answers the body's reader) and reads it to its end. Cancelling stops the
 * reading and frees the request; the events already handled stay handled.
 */
export function runStream(open: () => Promise<ReadableStreamDefaultReader<Uint8Array>>, handlers: RunHandlers): StreamRun {
  let cancelled = false;
  let reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
  const done = (async (): Promise<RunEnd> => {
    try {
      reader = await open();
    } catch (e) {
      if (cancelled) return { kind: 'cancelled' };
      const text = failureText(e);
      return e instanceof ApiError ? { kind: 'failed', message: text, refused: true } : { kind: 'failed', message: text };
    }
    if (cancelled) {
      void reader.cancel().catch(() => {});
      return { kind: 'cancelled' };
    }
    const end = await readEventStream<StreamEvent>(reader, {
      onEvent: (event) => {
        if (!cancelled) handlers.onEvent(event);
      },
      onParseError: () => {
        if (!cancelled) handlers.onParseError();
      },
    });
    if (cancelled) return { kind: 'cancelled' };
    return end.kind === 'ended' ? end : { kind: 'failed', message: end.error.message };
  })();
  return {
    cancel() {
      if (cancelled) return;
      cancelled = true;
      if (reader) void reader.cancel().catch(() => {});
    },
    done,
  };
}

/** runStream for the generators and the chat, which must tell a whole answer from a cut-off one. */
export function runGeneration(open: () => Promise<ReadableStreamDefaultReader<Uint8Array>>, handlers: RunHandlers): GenerationRun {
  let closed = false;
  let cutOff = false;
  const run = runStream(open, {
    onEvent: (event) => {
      if (typeof event.error === 'string') cutOff = true;
      if (event.done === true) closed = true;
      handlers.onEvent(event);
    },
    onParseError: handlers.onParseError,
  });
  return {
    cancel: run.cancel,
    done: run.done.then((end): GenerationEnd => {
      if (end.kind === 'cancelled') return { kind: 'stopped' };
      if (end.kind === 'failed') return end.refused ? { kind: 'broken', message: end.message, refused: true } : { kind: 'broken', message: end.message };
      return closed && !cutOff ? { kind: 'whole' } : { kind: 'broken', message: '' };
    }),
  };
}
