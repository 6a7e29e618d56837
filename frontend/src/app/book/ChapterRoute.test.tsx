// @vitest-environment jsdom
import { act, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../../i18n';
import { BookProvider, kAllToolsOff, useCurrentBook, useCurrentChapter } from '../../shared/bookContext';
import type { ChapterRead } from '../../data/chapters';
import { ChapterRoute } from './ChapterRoute';
import { readAhead } from './openingRead';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Each read waits until the test answers it.
const held = new Map<string, (read: ChapterRead) => void>();
const refused = new Map<string, (e: Error) => void>();
const reads: string[] = [];
const hold = (chapterId: string) =>
  new Promise<ChapterRead>((r, no) => {
    reads.push(chapterId);
    held.set(chapterId, r);
    refused.set(chapterId, no);
  });
const data = {
  getLastChapter: vi.fn(() => hold('last')),
  getWholeChapter: vi.fn((chapterId: string) => hold(chapterId)),
};
vi.mock('../../data/chapters', () => ({ useChapterData: () => data, chapterListStale: () => {} }));
// How often the editor's screen was built.
const screens = vi.hoisted(() => ({ mounted: 0 }));
vi.mock('../../editor/ChapterEditor', () => ({
  ChapterEditor: function StubEditor() {
    useEffect(() => void screens.mounted++, []);
    return <div id="stub-editor" />;
  },
}));

const chapterOf = (chapterId: string, text: string): ChapterRead => ({
  chapterId,
  title: chapterId,
  chapterOrder: 1,
  chapterContent: { version: 2, content: JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] }), wordsCount: 1 },
} as ChapterRead);

let go: (to: string) => void = () => {};
let open: { chapterId: string; content: string } | null = null;
let at = '';
function Probe() {
  const navigate = useNavigate();
  at = useLocation().pathname;
  go = (to) => void navigate(to);
  const { book, setBook } = useCurrentBook();
  const { chapter } = useCurrentChapter();
  open = chapter && { chapterId: chapter.chapterId, content: chapter.chapterContent.content };
  useEffect(() => {
    if (!book) setBook({ bookId: 'b1', title: 'Livre', subTitle: '', summary: '', serie: 0, seriesId: null, publicationDate: '', desiredWordCount: 0, totalWordCount: 0, coverImage: '', localBook: true, tools: kAllToolsOff });
  }, [book, setBook]);
  return null;
}

let root: ReturnType<typeof createRoot>;
beforeEach(async () => {
  screens.mounted = 0;
  held.clear();
  reads.length = 0;
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () =>
    root.render(
      <MemoryRouter initialEntries={['/book/b1/chapter/a']}>
        <BookProvider>
          <Probe />
          <Routes>
            <Route path="/book/:bookId/chapter/:chapterId" element={<ChapterRoute />} />
          </Routes>
        </BookProvider>
      </MemoryRouter>,
    ),
  );
  await act(async () => held.get('last')!(chapterOf('a', 'A')));
  expect(open?.chapterId).toBe('a');
});
afterEach(() => act(() => root.unmount()));

const answer = (chapterId: string, text: string) => act(async () => held.get(chapterId)!(chapterOf(chapterId, text)));

it.each([
  ['to a third chapter, whose read lands first', ['b', 'c'], [['c', 'C'], ['b', 'B']], 'c'],
  ['to a third chapter, whose read lands last', ['b', 'c'], [['b', 'B'], ['c', 'C']], 'c'],
  ['back to the open one before the read lands', ['b', 'a'], [['b', 'B']], 'a'],
])('a read the author has moved on from never takes the frame: on %s', async (_, route, landing, shown) => {
  for (const id of route) await act(async () => go(`/book/b1/chapter/${id}`));
  for (const [id, text] of landing) await answer(id, text);
  expect(open?.chapterId).toBe(shown);
  // Nothing read twice for it.
  expect(reads.filter((id) => id === shown).length).toBeLessThanOrEqual(1);
});

it('of two reads of the same chapter, only the newest goes in', async () => {
  await act(async () => go('/book/b1/chapter/b'));
  const first = held.get('b')!;
  await act(async () => go('/book/b1/chapter/c'));
  await act(async () => go('/book/b1/chapter/b'));
  const second = held.get('b')!;
  expect(second).not.toBe(first);
  await act(async () => second(chapterOf('b', 'nouveau')));
  await act(async () => first(chapterOf('b', 'ancien')));
  await answer('c', 'C');
  expect(open).toEqual({ chapterId: 'b', content: expect.stringContaining('nouveau') });
});

it('the open chapter stays on screen while the next one is read, and the screen is kept for it', async () => {
  expect(screens.mounted).toBe(1);
  await act(async () => go('/book/b1/chapter/b'));
  expect(document.getElementById('stub-editor')).not.toBeNull();
  expect(open?.chapterId).toBe('a');
  await answer('b', 'B');
  expect(open?.chapterId).toBe('b');
  expect(document.getElementById('stub-editor')).not.toBeNull();
  expect(screens.mounted).toBe(1);
});

it('a chapter opened from another screen shows nothing of the chapter open before it until it comes in', async () => {
  await act(async () => go('/book/b1'));
  expect(document.getElementById('stub-editor')).toBeNull();
  await act(async () => go('/book/b1/chapter/b'));
  expect(open?.chapterId).toBe('a');
  expect(document.getElementById('stub-editor')).toBeNull();
  await answer('b', 'B');
  expect(document.getElementById('stub-editor')).not.toBeNull();
  expect(open?.chapterId).toBe('b');
});

// A read started as the chapter list's click starts it; answers the way to land it.
async function startAhead(chapterId: string, version: number, bookId: string) {
  await act(async () => readAhead(data.getWholeChapter, { chapterId, version }, bookId));
  return held.get(chapterId)!;
}

it('a read started at the click is the one the route takes: the chapter is read once', async () => {
  await startAhead('b', 2, 'b1');
  await act(async () => go('/book/b1/chapter/b'));
  await answer('b', 'B');
  expect(open).toEqual({ chapterId: 'b', content: expect.stringContaining('"B"') });
  expect(reads.filter((id) => id === 'b')).toEqual(['b']);
});

it.each([
  ['another chapter', 'c', 2, 'b1'],
  ['another version', 'b', 3, 'b1'],
  ['another book', 'b', 2, 'b2'],
])('a read started ahead for %s is not taken: the route reads its own', async (_, chapterId, version, bookId) => {
  const ahead = await startAhead(chapterId, version, bookId);
  await act(async () => go('/book/b1/chapter/b'));
  const own = held.get('b')!;
  expect(own).not.toBe(ahead);
  await act(async () => ahead(chapterOf(chapterId, 'devancé')));
  expect(open?.chapterId).toBe('a');
  await act(async () => own(chapterOf('b', 'B')));
  expect(open).toEqual({ chapterId: 'b', content: expect.stringContaining('"B"') });
});

it('a read started ahead and left unused is never taken later: the text read then would be old', async () => {
  const old = await startAhead('b', 2, 'b1');
  await act(async () => go('/book/b1/chapter/c'));
  await answer('c', 'C');
  await act(async () => old(chapterOf('b', 'ancien')));
  await act(async () => go('/book/b1/chapter/b'));
  const fresh = held.get('b')!;
  expect(fresh).not.toBe(old);
  await act(async () => fresh(chapterOf('b', 'nouveau')));
  expect(open).toEqual({ chapterId: 'b', content: expect.stringContaining('nouveau') });
});

it.each([
  ['answered nothing', () => held.get('b')!(null as unknown as ChapterRead)],
  ['refused by the service', () => refused.get('b')!(new Error('Aucun chapitre trouvé avec cet ID.'))],
])('a chapter that cannot be opened (%s) leaves the open one on screen as it stands', async (_, fail) => {
  await act(async () => go('/book/b1/chapter/b'));
  await act(async () => fail());
  expect(at).toBe('/book/b1/chapter/a');
  expect(open?.chapterId).toBe('a');
  // The editor was never taken down: it keeps what was typed and saved since the chapter was read.
  expect(document.getElementById('stub-editor')).not.toBeNull();
  expect(document.getElementById('chapter-unread')).toBeNull();
  expect(screens.mounted).toBe(1);
});
