// Saves bytes through the web view's download: the shell puts the file in the user's download
// folder under a safe name that never replaces an existing file, and tells the page how it ended.
import { kDownloadEndedEvent, listen, type UnlistenFn } from '../api/shell';

/** How a download ended: saved under its name, failed (the shell's reason), or never told. */
export type DownloadEnd = { saved: string } | { failed: string } | { unconfirmed: true };

// A download of a few megabytes ends in moments; past this the page stops waiting for its end.
export const kDownloadEndWaitMs = 60_000;

type EndPayload = { url?: unknown; name?: unknown; error?: unknown } | null;

// WebKit drops a download link clicked while the frame's previous one has not started its
// download yet: one download is under way at a time, the next clicked once the last has ended.
let last: Promise<unknown> = Promise.resolve();

export function saveDownload(file: Blob, name: string, waitMs = kDownloadEndWaitMs): Promise<DownloadEnd> {
  const run = last.then(() => saveOne(file, name, waitMs));
  last = run.catch(() => {});
  return run;
}

async function saveOne(file: Blob, name: string, waitMs: number): Promise<DownloadEnd> {
  // The blob's address is the download's own: its end is told for that address.
  const url = URL.createObjectURL(file);
  let settle: (end: DownloadEnd) => void = () => {};
  const ended = new Promise<DownloadEnd>((resolve) => (settle = resolve));
  let unlisten: UnlistenFn | undefined;
  try {
    unlisten = await listen<EndPayload>(kDownloadEndedEvent, ({ payload }) => {
      if (!payload || payload.url !== url) return;
      if (typeof payload.error === 'string') settle({ failed: payload.error });
      else if (typeof payload.name === 'string' && payload.name) settle({ saved: payload.name });
      else settle({ failed: 'the shell named no saved file' });
    });
  } catch (e) {
    // No shell to tell the end (a plain browser): the download still goes, unconfirmed.
    console.warn('download end cannot be followed:', e instanceof Error ? e.message : e);
  }
  const followed = unlisten !== undefined;
  const timer = setTimeout(() => settle({ unconfirmed: true }), followed ? waitMs : 0);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  let end: DownloadEnd;
  try {
    link.click();
    end = await ended;
  } finally {
    link.remove();
    clearTimeout(timer);
    unlisten?.();
    // An ended download has read the blob; one nobody follows gets the time it used to have.
    if (followed) URL.revokeObjectURL(url);
    else setTimeout(() => URL.revokeObjectURL(url), waitMs);
  }
  return end;
}
