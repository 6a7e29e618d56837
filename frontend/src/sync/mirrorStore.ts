// The mirror queue's items and its worker, free of React (the window's provider in mirrorQueue.tsx
// holds one store; the tests' machines run the same code).
/** The commands a service-path change is mirrored through. */
export const kMirrorChannels = [
  'update_book_basic_info',
  'update_series',
  'add_chapter',
  'update_chapter',
  'remove_chapter',
  'save_chapter_content',
  'add_issue',
  'remove_issue',
  'add_incident',
  'remove_incident',
  'add_plot_point',
  'remove_plot_point',
  'add_chapter_information',
  'remove_chapter_information',
  'update_book_story',
  'add_world_element',
  'remove_world_element',
  'delete_series',
  'series_sync_upload',
  // Rows changed online, read back from the service (readBack.ts), and deletions of them.
  'sync_book_to_client',
  'sync_series_to_client',
  'delete_character',
  'delete_character_attribute',
  'delete_location_section',
  'delete_location_element',
  'delete_location_sub_element',
  'delete_spell',
  'delete_note',
  // An online note change met by the service: stored here as the service now holds it.
  'update_note',
] as const;
export type MirrorChannel = (typeof kMirrorChannels)[number];

export interface MirrorItem {
  id: string;
  channel: MirrorChannel;
  /**
   * The command's payload, or a promise of it (rows read back from the service after the request);
   * a read that fails or finds nothing leaves the row to the next synchronisation.
   */
  data: unknown;
  /** Creation time in Unix milliseconds. Nothing reads it. */
  timestamp: number;
}

/** A new item: "<ms>-<up to nine base-36 characters of a random fraction>". */
export function newMirrorItem(channel: MirrorChannel, data: unknown, now = Date.now(), random = Math.random()): MirrorItem {
  // A read that fails before the queue reaches its item is no unhandled rejection: it reads as nothing.
  const payload = data instanceof Promise ? data.catch(() => null) : data;
  return { id: `${now}-${random.toString(36).substring(2, 11)}`, channel, data: payload, timestamp: now };
}

export type MirrorInvoke = (channel: MirrorChannel, args: { data: unknown }) => Promise<unknown>;

/**
 * One pass over `items`, one command after the other. Answers the ids whose command resolved
 * (whatever it answered, false included); a rejected command's item is left for a later pass.
 */
export async function runMirrorPass(items: readonly MirrorItem[], invoke: MirrorInvoke, onDone?: (id: string) => void): Promise<string[]> {
  const done: string[] = [];
  for (const item of items) {
    try {
      const data = item.data instanceof Promise ? await item.data.catch(() => null) : item.data;
      if (data !== null) await invoke(item.channel, { data });
    } catch {
      continue;
    }
    done.push(item.id);
    onDone?.(item.id);
  }
  return done;
}

export interface Snapshot {
  queue: MirrorItem[];
  isProcessing: boolean;
}

/** The queue and its worker; one per main window. */
export class MirrorQueueStore {
  private snapshot: Snapshot = { queue: [], isProcessing: false };
  private readonly listeners = new Set<() => void>();
  private waiters: (() => void)[] = [];
  /** An item was added while a pass ran: another pass follows it. */
  private addedDuringPass = false;
  // Ids a pass has tried at least once: an item never tried keeps the queue busy for waiters.
  private readonly tried = new Set<string>();

  constructor(private readonly invoke: MirrorInvoke) {}

  getSnapshot = (): Snapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(next: Partial<Snapshot>) {
    this.snapshot = { ...this.snapshot, ...next };
    for (const l of this.listeners) l();
    if (this.isSettled()) {
      const waiters = this.waiters;
      this.waiters = [];
      for (const w of waiters) w();
    }
  }

  setQueue = (update: MirrorItem[] | ((queue: MirrorItem[]) => MirrorItem[])) => {
    this.set({ queue: typeof update === 'function' ? update(this.snapshot.queue) : update });
  };

  addToQueue = (channel: MirrorChannel, data: unknown): void => {
    this.setQueue((q) => [...q, newMirrorItem(channel, data)]);
    if (this.snapshot.isProcessing) this.addedDuringPass = true;
    else void this.pass();
  };

  /** No pass runs and every item left has been tried (and failed) at least once. */
  private isSettled(): boolean {
    return !this.snapshot.isProcessing && this.snapshot.queue.every((item) => this.tried.has(item.id));
  }

  /** Resolves once no pass runs and nothing waits for its first try. */
  whenSettled = (): Promise<void> => {
    if (this.isSettled()) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  };

  private async pass(): Promise<void> {
    this.addedDuringPass = false;
    const copy = this.snapshot.queue;
    this.set({ isProcessing: true });
    await runMirrorPass(copy, this.invoke, (id) => this.setQueue((q) => q.filter((item) => item.id !== id)));
    for (const item of copy) this.tried.add(item.id);
    // Ids of items that left the queue are no longer needed.
    for (const id of this.tried) if (!this.snapshot.queue.some((item) => item.id === id)) this.tried.delete(id);
    const again = this.addedDuringPass;
    this.set({ isProcessing: false });
    if (again) void this.pass();
  }
}
