// The operation of a data path, and how it runs: the local command, or the service request
// followed by its mirror through the queue. Free of React, so that the tests' machines drive
// their edits through the same code as the window's screens.
import type { MirrorChannel } from '../sync/mirrorStore';
import { readBack, readBackChannel, type ChangedRows, type ReadBackSide, type ServiceRequest } from '../sync/readBack';

export interface PathOp<T> {
  local: () => Promise<T>;
  service: () => Promise<T>;
  /** Queued after the service request resolved, before its answer is looked at. */
  mirror?: { channel: MirrorChannel; data: unknown | ((answer: T) => unknown) };
  /**
   * The rows the request changed (of the open book, or of the series), read back from the service
   * into the local copy through the queue; for the changes that have no command of their own to
   * mirror them with the service's ids and times.
   */
  readBack?: (answer: T) => ChangedRows | null | Promise<ChangedRows | null>;
}

/** Where a service-path change is mirrored: the book or series kept here, and how to read it back. */
export interface MirrorTarget {
  side: ReadBackSide;
  id: string;
  request: ServiceRequest;
}
export type RunOp = <T>(op: PathOp<T>) => Promise<T>;
export type AddToQueue = (channel: MirrorChannel, data: unknown) => void;

/**
 * Runs `op` on the path chosen: local when `local`, else the service; then, on the service path,
 * queues the mirror (and the read back of the rows changed, on `target`) when `mirrored()` holds
 * at that moment. A request that throws queues nothing.
 */
export async function runPathOp<T>(op: PathOp<T>, local: boolean, mirrored: () => boolean, addToQueue: AddToQueue, target?: MirrorTarget | null): Promise<T> {
  if (local) return op.local();
  const answer = await op.service();
  if ((op.mirror || op.readBack) && mirrored()) {
    if (op.mirror) {
      const { channel, data } = op.mirror;
      addToQueue(channel, typeof data === 'function' ? (data as (a: T) => unknown)(answer) : data);
    }
    if (op.readBack && target) {
      // Queued now, so that it keeps its place among the changes; the worker waits for the read.
      const rows = Promise.resolve(answer).then((a) => op.readBack!(a));
      addToQueue(readBackChannel(target.side), rows.then((r) => readBack(target.request, target.side, target.id, r)));
    }
  }
  return answer;
}
