// @vitest-environment jsdom
// A text stored under an open chapter's draft, by each way a text reaches this computer's store
// from outside the editor: the draft is measured at once, through the window's own commands.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { MirrorQueueProvider, useAddToQueue, waitForMirrorQueue, type MirrorChannel } from '../sync/mirrorQueue';
import { callStoringTexts } from '../sync/textsStored';
import { chapterDrafts } from './chapterDrafts';
import { followStoredTexts } from './chapters';
import { runPathOp } from './runPath';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const doc = (text: string) => ({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
const ours = JSON.stringify(doc('as opened'));
const typed = JSON.stringify(doc('as opened, and typed on'));
const theirs = JSON.stringify(doc('written on the other machine'));

/** A book record as the service answers it, holding `text` as version 2 of `chapterId`. */
const bookWith = (chapterId: string, text: string | null) => ({
  zorvBooks: [],
  chapters: [],
  chapterContents: text === null ? [] : [{ content_id: `${chapterId}-v2`, chapter_id: chapterId, author_id: 'a', version: 2, content: JSON.parse(text), words_count: 3, last_update: 1_800_000_000 }],
  characters: [{ character_id: 'k1', first_name: 'Alma', last_update: 1_800_000_000 }],
});

// This computer's store as the fake back end keeps it: one stored text per version, the draft's
// base, and the copies made.
let stored: Map<string, string>;
let base: Map<string, string>;
let copies: string[];
let measured: string[];
let addToQueue: (channel: MirrorChannel, data: unknown) => void = () => {};
const textOf = (content: unknown) => (typeof content === 'string' ? content : JSON.stringify(content));

beforeEach(() => {
  stored = new Map();
  base = new Map();
  copies = [];
  measured = [];
  const fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd, args) => {
    const data = (args as { data?: Record<string, unknown> }).data ?? {};
    const key = `${String(data.chapterId ?? data.id)}/${String(data.version)}`;
    switch (cmd) {
      case 'save_chapter_content':
        stored.set(key, textOf(data.content));
        return true;
      case 'sync_book_to_client':
      case 'sync_save_book':
        for (const r of (data.chapterContents ?? []) as { chapter_id: string; version: number; content: unknown }[]) stored.set(`${r.chapter_id}/${r.version}`, textOf(r.content));
        return true;
      case 'get_chapter_draft_standing':
        measured.push(key);
        return { draft: typed, storedChanged: stored.get(key) !== base.get(key) };
      case 'get_whole_chapter':
        return { chapterContent: { version: data.version, content: stored.get(key) ?? '' } };
      case 'keep_stored_text_as_copy':
        copies.push(stored.get(key) ?? '');
        base.set(key, stored.get(key) ?? '');
        return `Chapitre (copie en conflit, ${copies.length})`;
      default:
        return true;
    }
  });
});
afterEach(() => removeFakeBridge());

function Grab() {
  addToQueue = useAddToQueue();
  return null;
}

/** The window's mirror queue, as its frame provides it. */
async function withQueue(run: () => Promise<void>) {
  const host = document.createElement('div');
  const root = createRoot(host);
  await act(async () => {
    root.render(
      <MirrorQueueProvider>
        <Grab />
      </MirrorQueueProvider>,
    );
  });
  try {
    await run();
    await waitForMirrorQueue();
  } finally {
    act(() => root.unmount());
  }
}

type Landing = (chapterId: string, text: string) => Promise<void>;
const request = (chapterId: string, text: string | null) => async () => bookWith(chapterId, text);
const kPaths: { path: string; land: Landing }[] = [
  { path: 'a refresh storing the service’s texts', land: async (c, text) => void (await callStoringTexts('sync_book_to_client', { data: bookWith(c, text) })) },
  { path: 'a download of the book', land: async (c, text) => void (await callStoringTexts('sync_save_book', { data: bookWith(c, text) })) },
  {
    path: 'the mirror queue landing an online save',
    land: (c, text) => withQueue(async () => addToQueue('save_chapter_content', { chapterId: c, version: 2, content: JSON.parse(text), totalWordCount: 3, currentTime: 0, synced: true })),
  },
  {
    path: 'a read-back through the mirror queue',
    land: (c, text) =>
      withQueue(async () => {
        const op = { local: async () => true, service: async () => true, readBack: () => ({ chapterContents: [`${c}-v2`] }) };
        await runPathOp(op, false, () => true, addToQueue, { side: 'books', id: 'b1', request: request(c, text) });
      }),
  },
];

let serial = 0;
/** A chapter open at version 2, read as `ours`, with a draft typed on it; answers its id and what the writer is told. */
function openWithDraft() {
  const chapterId = `c${++serial}`;
  stored.set(`${chapterId}/2`, ours);
  base.set(`${chapterId}/2`, ours);
  chapterDrafts.standsOn({ chapterId, version: 2 }, ours);
  const told: string[] = [];
  const stop = followStoredTexts(chapterId, 'b1', (copy) => told.push(copy));
  return { chapterId, told, stop };
}
// Every recheck asked so far has answered (they run one after the other), and what it started.
async function rechecked() {
  await chapterDrafts.recheck('none', async () => null);
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
}

describe('another text stored under an open draft is kept as a copy at once, the writer told once', () => {
  it.each(kPaths)('$path', async ({ land }) => {
    const { chapterId, told, stop } = openWithDraft();
    try {
      await land(chapterId, theirs);
      await rechecked();
      expect(copies).toEqual([theirs]);
      expect(told).toEqual(['Chapitre (copie en conflit, 1)']);
      // The same text landing again is not told again.
      await land(chapterId, theirs);
      await rechecked();
      expect(copies).toEqual([theirs]);
      expect(told).toHaveLength(1);
    } finally {
      stop();
    }
  });
});

describe('what stores no text of the open chapter measures nothing', () => {
  const cases: { case: string; land: (chapterId: string) => Promise<void> }[] = [
    { case: 'a read-back of a character alone', land: () => withQueue(async () => addToQueue('sync_book_to_client', bookWith('x', null))) },
    { case: 'another chapter’s text landing', land: () => kPaths[2].land('elsewhere', theirs) },
    { case: 'a character deleted through the queue', land: () => withQueue(async () => addToQueue('delete_character', { characterId: 'k1', bookId: 'b1', deletedAt: 1 })) },
  ];
  it.each(cases)('$case', async ({ land }) => {
    const { chapterId, told, stop } = openWithDraft();
    try {
      await land(chapterId);
      await rechecked();
      expect(measured).toEqual([]);
      expect(told).toEqual([]);
    } finally {
      stop();
    }
  });
});

it('the writer’s own earlier save landing through the queue after a newer one was answered is no other text', async () => {
  const { chapterId, told, stop } = openWithDraft();
  const target = { chapterId, version: 2 };
  const first = JSON.stringify(doc('saved first'));
  const second = JSON.stringify(doc('saved second'));
  try {
    // Both saves answered by the service; the draft typed on after the second.
    chapterDrafts.standsOn(target, first);
    chapterDrafts.standsOn(target, second);
    base.set(`${chapterId}/2`, second);
    await kPaths[2].land(chapterId, first);
    await rechecked();
    expect(measured).toEqual([`${chapterId}/2`]);
    expect(copies).toEqual([]);
    expect(told).toEqual([]);
  } finally {
    stop();
  }
});
