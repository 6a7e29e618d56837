// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => ({
  command: vi.fn(async (_record: unknown): Promise<boolean> => true),
  api: vi.fn(async (_key: string, _input: unknown, _options: unknown): Promise<unknown> => true),
  seen: vi.fn(async (_data: unknown): Promise<unknown> => ({ held: [], read: [] })),
  queue: vi.fn(),
  tell: vi.fn(),
  local: { value: false },
}));
vi.mock('../api/commands', () => ({ getCompanionContent: vi.fn() }));
vi.mock('../api/callCommand', () => ({
  callCommand: (name: string, args: { data: unknown }) =>
    name === 'save_chapter_content' ? calls.command(args.data) : name === 'texts_seen' ? calls.seen(args.data) : Promise.reject(new Error(name)),
}));
vi.mock('../sync/SyncContext', () => ({ useTellCopies: () => calls.tell }));
vi.mock('../api/endpoints', () => ({ callApi: calls.api }));
vi.mock('./path', async (actual) => {
  const real = await actual<typeof import('./path')>();
  return {
    ...real,
    // The open book's path as the test sets it; the book is also kept locally (mirrored).
    useBookOp: () => (op: Parameters<typeof real.runPathOp>[0]) =>
      real.runPathOp(op, calls.local.value, () => true, calls.queue, { side: 'books', id: 'b1', request: async () => ({ chapters: [] }) }),
    useServiceApi: () => vi.fn(),
  };
});

import { useChapterContentData, type ChapterSave } from './chapterContent';
import { chapterDrafts } from './chapterDrafts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

async function hook() {
  let value: ReturnType<typeof useChapterContentData> | undefined;
  function Probe() {
    value = useChapterContentData();
    return null;
  }
  const root = createRoot(document.createElement('div'));
  await act(async () => root.render(<Probe />));
  return value!;
}

const save: ChapterSave = { chapterId: 'c1', version: 3, content: { type: 'doc', content: [] }, totalWordCount: 12, currentTime: 42 };

describe('saving a version', () => {
  beforeEach(() => vi.clearAllMocks());

  it('on the local path: the command with contentId "" and no writing time; nothing queued', async () => {
    calls.local.value = true;
    const data = await hook();
    await expect(data.saveChapterContent(save)).resolves.toBe(true);
    expect(calls.command).toHaveBeenCalledWith({ chapterId: 'c1', version: 3, content: save.content, totalWordCount: 12, contentId: '' });
    expect(calls.api).not.toHaveBeenCalled();
    expect(calls.queue).not.toHaveBeenCalled();
  });

  it('on the service path: the writing time too, no language given, and the same object mirrored as exchanged', async () => {
    calls.local.value = false;
    const data = await hook();
    await data.saveChapterContent(save);
    const [key, body, options] = calls.api.mock.calls[0];
    expect(key).toBe('POST chapter/content');
    expect(body).toEqual({ chapterId: 'c1', version: 3, content: save.content, totalWordCount: 12, currentTime: 42 });
    expect(options).not.toHaveProperty('lang');
    // The service holds this very text: the local copy records it as exchanged.
    expect(calls.queue).toHaveBeenCalledWith('save_chapter_content', { ...(body as object), synced: true });
  });

  it('typed on a text the window read: the save names its digest and this machine\'s own texts of the version, the copy the service kept is told once and read back, and the text is recorded as exchanged', async () => {
    calls.local.value = false;
    const target = { chapterId: 'c2', version: 3 };
    chapterDrafts.standsOn(target, '{"type":"doc","content":"lu"}');
    calls.seen.mockResolvedValueOnce({ held: ['3:mine', '3:base', '3:received', '2:other'], typedOver: ['3:mine', '3:base', '2:other'], read: ['read', 'saved'], stored: ['3:read'] });
    const copies = { chapters: ['copy'], chapterContents: ['copy-v3', 'c2-v3'] };
    calls.api.mockResolvedValueOnce({ stored: true, textConflicts: [{ kind: 'chapter', name: 'Chapitre 2' }], sendBack: copies });
    const data = await hook();
    await expect(data.saveChapterContent({ ...save, chapterId: 'c2' })).resolves.toBe(true);
    expect(calls.seen).toHaveBeenCalledWith({ chapterId: 'c2', read: [{ version: 3, content: '{"type":"doc","content":"lu"}' }, { version: 3, content: JSON.stringify(save.content) }] });
    const [, body] = calls.api.mock.calls[0];
    expect(body).toMatchObject({ chapterId: 'c2', typedOn: 'read', typedOver: ['mine', 'base'] });
    expect(calls.tell).toHaveBeenCalledTimes(1);
    expect(calls.tell).toHaveBeenCalledWith([{ kind: 'chapter', name: 'Chapitre 2' }]);
    const { typedOn: _on, typedOver: _over, ...saved } = body as Record<string, unknown>;
    expect(calls.queue).toHaveBeenCalledWith('save_chapter_content', { ...saved, synced: true });
    expect(calls.queue).toHaveBeenCalledWith('sync_book_to_client', expect.any(Promise));
  });
});
