// @vitest-environment jsdom
// The export panel says the file is saved only once the shell says so, with the name it was
// saved under; a failed save or a shell that never tells gets an error line instead.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../i18n';
import { bridgeAndHost } from '../test/fakeBridge';
import { ExportPanel } from './ExportPanel';
import { kDownloadEndWaitMs, saveDownload } from './download';

const alerts = { showError: vi.fn(), showSuccess: vi.fn(), showInfo: vi.fn() };
vi.mock('../shared/alerts', () => ({ useAlerts: () => alerts, messageOf: (e: unknown) => String(e) }));
vi.mock('../shared/bookContext', () => ({ useCurrentBook: () => ({ book: { bookId: 'b1', title: 'Livre', subTitle: '' } }) }));
const data = {
  exportInfo: async () => [{ chapterId: 'c1', title: 'Aube', chapterOrder: 1, availableVersions: [2] }],
  exportFile: async () => new Blob(['PK']),
};
vi.mock('../data/export', () => ({ useExportData: () => data }));

const fixture = bridgeAndHost();
type End = { url: string; name?: string; error?: string };
// The shell's side: the page's listeners of download ends, and what each clicked link asked for.
let listeners: Set<(e: { event: string; payload: unknown }) => void>;
let clicked: { url: string; name: string }[];
const tellEnd = (end: End) => {
  for (const fn of [...listeners]) fn({ event: 'download-ended', payload: end });
};
let answer: (url: string) => End | null;
let root: Root;
let blobs = 0;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  listeners = new Set();
  clicked = [];
  alerts.showError.mockClear();
  alerts.showSuccess.mockClear();
  fixture.fake.listen.mockImplementation(async (event, fn) => {
    if (event === 'download-ended') listeners.add(fn);
    return () => listeners.delete(fn);
  });
  URL.createObjectURL = () => `blob:pennox://localhost/${++blobs}`;
  URL.revokeObjectURL = () => {};
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    const url = this.href;
    clicked.push({ url, name: this.download });
    const end = answer(url);
    if (end) queueMicrotask(() => tellEnd(end));
  });
  root = createRoot(fixture.host);
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

it.each([
  {
    case: 'a file the shell saved is said saved under its name',
    answer: (url: string): End | null => ({ url, name: 'Livre (1).epub' }),
    success: 'Exporté dans Téléchargements sous « Livre (1).epub ».',
    error: null,
    logged: null,
    waits: false,
  },
  {
    case: 'a failed save says so, never saved, and keeps the reason off the screen',
    answer: (url: string): End | null => ({ url, error: 'Error writing to file: No space left on device' }),
    success: null,
    error: "L'export n'a pas pu être enregistré dans le dossier Téléchargements.",
    logged: 'Error writing to file: No space left on device',
    waits: false,
  },
  {
    case: 'a shell that never tells (only of another download) is said unconfirmed after the wait',
    answer: (): End | null => ({ url: 'blob:pennox://localhost/another', name: 'Autre.epub' }),
    success: null,
    error: "Impossible de confirmer que l'export a été enregistré dans le dossier Téléchargements.",
    logged: null,
    waits: true,
  },
])('$case', async ({ answer: a, success, error, logged: reason, waits }) => {
  answer = a;
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  act(() => root.render(<ExportPanel />));
  await flush();
  const go = fixture.host.querySelector<HTMLButtonElement>('#export-go')!;
  await act(async () => go.click());
  await flush();
  expect(clicked.map((c) => c.name)).toEqual(['Livre.epub']);
  if (reason) expect(logged).toHaveBeenCalledWith('export not saved:', reason);
  if (waits) {
    // Nothing is said while the wait lasts; the button still shows the export under way.
    await act(async () => void (await vi.advanceTimersByTimeAsync(kDownloadEndWaitMs - 1)));
    expect(alerts.showError).not.toHaveBeenCalled();
    expect(go.disabled).toBe(true);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
  }
  expect(alerts.showSuccess.mock.calls).toEqual(success ? [[success]] : []);
  expect(alerts.showError.mock.calls).toEqual(error ? [[error]] : []);
  expect(go.disabled).toBe(false);
  // The page stops listening once its download has ended.
  expect(listeners.size).toBe(0);
});

it('two downloads asked at once go one after the other, each with its own end', async () => {
  answer = () => null;
  const first = saveDownload(new Blob(['a']), 'Livre.docx');
  const second = saveDownload(new Blob(['b']), 'Livre.docx');
  await vi.advanceTimersByTimeAsync(0);
  // The second link is clicked only once the first download has ended.
  expect(clicked).toHaveLength(1);
  tellEnd({ url: clicked[0].url, error: 'No space left on device' });
  await vi.advanceTimersByTimeAsync(0);
  expect(clicked).toHaveLength(2);
  expect(clicked[1].url).not.toBe(clicked[0].url);
  // An end told again for the first download is not the second's.
  tellEnd({ url: clicked[0].url, name: 'Livre.docx' });
  tellEnd({ url: clicked[1].url, name: 'Livre (1).docx' });
  expect(await first).toEqual({ failed: 'No space left on device' });
  expect(await second).toEqual({ saved: 'Livre (1).docx' });
});
