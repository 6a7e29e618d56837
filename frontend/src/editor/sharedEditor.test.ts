// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { skippedFrom } from './offscreenBlocks';
import { createChapterEditor } from './schema';
import { loadDocument } from './sharedEditor';
import { doc, para } from './testing/fixtures';

const chapter = (blocks: number) => doc(...Array.from({ length: blocks }, (_, i) => para(`Paragraphe ${i + 1}.`)));

describe('a long version opened in the editor', () => {
  let editor: ReturnType<typeof createChapterEditor>;
  const marked = () => Array.from(editor.view.dom.children, (b) => b.getAttribute('data-offscreen') === 'skip');
  // The first block the page may skip, as the editor holds it; the page's blocks must say the same
  // (but the one holding the caret, always drawn).
  const skipped = () => {
    const first = skippedFrom(editor.state);
    const caret = editor.state.doc.resolve(editor.state.selection.from).index(0);
    expect(marked()).toEqual(marked().map((_, i) => first !== null && i >= first && i !== caret));
    return first;
  };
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
    expect(skipped()).toBe(0);
    const seen: (number | null)[] = [];
    for (let i = 0; i < 5; i++) {
      vi.advanceTimersByTime(50);
      seen.push(skipped());
    }
    expect(seen).toEqual([25, 50, null, null, null]);
  });

  it('waits while the author types, and starts again with each version loaded', () => {
    loadDocument(editor, chapter(120));
    vi.advanceTimersByTime(50);
    expect(skipped()).toBe(25);
    editor.commands.insertContentAt(1, 'Il ');
    vi.advanceTimersByTime(200);
    expect(skipped()).toBe(25);
    vi.advanceTimersByTime(150);
    expect(skipped()).toBe(50);
    loadDocument(editor, chapter(60));
    expect(skipped()).toBe(0);
    vi.advanceTimersByTime(2000);
    expect(skipped()).toBeNull();
  });

  it('draws the blocks the selection is in at once, so that keys typed before the whole text is drawn land at the caret', () => {
    loadDocument(editor, chapter(60));
    editor.commands.focus('end');
    expect(marked().slice(57)).toEqual([true, true, false]);
    editor.commands.setTextSelection({ from: 3, to: editor.state.doc.content.size - 3 });
    expect(marked().every((skip) => !skip)).toBe(true);
    // Left again, a block out of sight is skipped as before.
    editor.commands.setTextSelection(3);
    expect(marked().slice(57)).toEqual([true, true, true]);
    expect(skipped()).toBe(0);
  });

  it('keeps a block typed while skipping drawn, and the skipped ones marked', () => {
    loadDocument(editor, chapter(60));
    vi.advanceTimersByTime(50);
    // A new paragraph after the first: the drawn blocks grow by one, the skipped ones move along.
    editor.chain().setTextSelection(3).splitBlock().run();
    expect(marked().indexOf(true)).toBe(26);
    expect(marked().slice(26).every(Boolean)).toBe(true);
  });

  it('leaves the style sheets of the window alone while it opens and draws', async () => {
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(document.head, { childList: true, subtree: true, characterData: true, attributes: true });
    loadDocument(editor, chapter(60));
    vi.advanceTimersByTime(2000);
    expect(skipped()).toBeNull();
    await Promise.resolve();
    changes.push(...observer.takeRecords());
    observer.disconnect();
    expect(changes).toEqual([]);
  });
});
