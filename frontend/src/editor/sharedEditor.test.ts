// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createChapterEditor } from './schema';
import { loadDocument, skippedFrom } from './sharedEditor';
import { doc, para } from './testing/fixtures';

const chapter = (blocks: number) => doc(...Array.from({ length: blocks }, (_, i) => para(`Paragraphe ${i + 1}.`)));

describe('a long version opened in the editor', () => {
  let editor: ReturnType<typeof createChapterEditor>;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] });
    editor = createChapterEditor(document.createElement('div'));
  });
  afterEach(() => {
    editor.destroy();
    vi.useRealTimers();
  });

  it('opens with the blocks out of sight skipped, then draws them a few at a time until the whole text is', () => {
    loadDocument(editor, chapter(60));
    expect(skippedFrom()).toBe(0);
    const seen: (number | null)[] = [];
    for (let i = 0; i < 5; i++) {
      vi.advanceTimersByTime(50);
      seen.push(skippedFrom());
    }
    expect(seen).toEqual([25, 50, null, null, null]);
  });

  it('waits while the author types, and starts again with each version loaded', () => {
    loadDocument(editor, chapter(120));
    vi.advanceTimersByTime(50);
    expect(skippedFrom()).toBe(25);
    editor.commands.insertContentAt(1, 'Il ');
    vi.advanceTimersByTime(200);
    expect(skippedFrom()).toBe(25);
    vi.advanceTimersByTime(150);
    expect(skippedFrom()).toBe(50);
    loadDocument(editor, chapter(60));
    expect(skippedFrom()).toBe(0);
    vi.advanceTimersByTime(2000);
    expect(skippedFrom()).toBeNull();
  });
});
