// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => ({
  command: vi.fn(async (_record: unknown): Promise<boolean> => true),
  api: vi.fn(async (_key: string, _input: unknown, _options: unknown): Promise<boolean> => true),
  queue: vi.fn(),
  local: { value: false },
}));
vi.mock('../api/commands', () => ({ getCompanionContent: vi.fn() }));
vi.mock('../api/callCommand', () => ({ callCommand: (name: string, args: { data: unknown }) => (name === 'save_chapter_content' ? calls.command(args.data) : Promise.reject(new Error(name))) }));
vi.mock('../api/endpoints', () => ({ callApi: calls.api }));
vi.mock('./path', async (actual) => {
  const real = await actual<typeof import('./path')>();
  return {
    ...real,
    // The open book's path as the test sets it; the book is also kept locally (mirrored).
    useBookOp: () => (op: Parameters<typeof real.runPathOp>[0]) => real.runPathOp(op, calls.local.value, () => true, calls.queue),
    useServiceApi: () => vi.fn(),
  };
});

import { useChapterContentData, type ChapterSave } from './chapterContent';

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
});
