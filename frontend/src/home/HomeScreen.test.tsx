// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { resetPlatformCache } from '../api/client';
import { AlertProvider } from '../shared/alerts';
import { firstScreenDrawn, resetFirstScreen } from '../shared/firstScreen';
import '../i18n';
import { OfflineModeProvider, useOfflineMode, type OfflineModeValue } from '../session/OfflineMode';
import { SessionContext } from '../session/SessionContext';
import * as sync from '../sync/SyncContext';
import { installFakeBridge, jsonAnswer, removeFakeBridge } from '../test/fakeBridge';
import { HomeScreen } from './HomeScreen';

// Counts each badge's renders by book (the badge asks its status once per render).
const badgeRenders = vi.hoisted(() => new Map<string, number>());
vi.mock('../sync/SyncContext', async (original) => {
  const real = await original<typeof import('../sync/SyncContext')>();
  return {
    ...real,
    useBookSyncStatus: (bookId: string) => {
      badgeRenders.set(bookId, (badgeRenders.get(bookId) ?? 0) + 1);
      return real.useBookSyncStatus(bookId);
    },
  };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const kIds = ['b1', 'b2', 'b3'];
const props = (bookId: string) => ({ bookId, authorId: 'a', title: `Livre ${bookId}`, subTitle: '', summary: '', serie: 0, publicationDate: '', desiredWordCount: 0, totalWordCount: 0, coverImage: '', bookMeta: null, isPublished: false });
const summary = (id: string) => ({
  id, title: `Livre ${id}`, subTitle: null, lastUpdate: 1, chapters: [], characters: [], locations: [], worlds: [], incidents: [], plotPoints: [],
  issues: [], actSummaries: [], guideLine: null, aiGuideLine: null, bookTools: null, spells: [], spellTags: [], notes: [], noteTags: [],
});

let fake: ReturnType<typeof installFakeBridge>;
let root: Root;
let offline: OfflineModeValue;
let lists: sync.SyncLists;

function Probe() {
  offline = useOfflineMode();
  lists = sync.useSyncLists();
  return null;
}

// Three books kept on both sides, all synchronised.
beforeEach(() => {
  // The window's first screen is drawn: the driver refreshes at once.
  firstScreenDrawn();
  resetPlatformCache();
  localStorage.clear();
  badgeRenders.clear();
  fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd) => {
    const answers: Record<string, unknown> = {
      get_platform: 'linux', get_books: kIds.map(props), get_series_list: [], get_synced_books: kIds.map(summary), get_synced_series: [],
      offline_mode_get: { hasPin: false },
    };
    return answers[cmd] ?? null;
  });
  fake.http.fetch.mockImplementation(async (req) => {
    const path = new URL(req.url).pathname.slice(1);
    if (path === 'books') return jsonAnswer(kIds.map(props));
    if (path === 'series/list') return jsonAnswer([]);
    if (path === 'books/synced') return jsonAnswer({ books: kIds.map(summary), tombstones: [] });
    if (path === 'series/synced') return jsonAnswer({ series: [], tombstones: [] });
    return jsonAnswer(true);
  });
});
afterEach(() => {
  act(() => root.unmount());
  removeFakeBridge();
});

const settle = async () => {
  for (let i = 0; i < 30; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
};
const loads = () => fake.invoke.mock.calls.filter(([c]) => c === 'get_books').length;
const badge = (id: string) => document.querySelector(`[data-book-id="${id}"] [data-testid="sync-badge"]`)?.getAttribute('data-status');

/** The library screen in its providers, signed in, online or not. */
const library = (isConnected: boolean) => (
  <MemoryRouter>
    <AlertProvider>
      <OfflineModeProvider>
        <SessionContext.Provider value={{ session: { isConnected, accessToken: 't', user: null }, setSession: () => {} }}>
          <sync.SyncProvider>
            <Probe />
            <HomeScreen />
          </sync.SyncProvider>
        </SessionContext.Provider>
      </OfflineModeProvider>
    </AlertProvider>
  </MemoryRouter>
);

/** The library signed in online, its store open, once its first load has settled. */
async function openLibrary() {
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root.render(library(true)));
  await act(async () => offline.setOfflineMode((s) => ({ ...s, isDatabaseInitialized: true })));
  await settle();
}

it('a list change leaves the library loaded once and redraws only the badge that changed', async () => {
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root.render(library(false)));
  await act(async () => offline.setOfflineMode((s) => ({ ...s, isDatabaseInitialized: true })));
  await act(async () => root.render(library(true)));
  await settle();
  expect(lists.isReady).toBe(true);
  expect(kIds.map(badge)).toEqual(['synced', 'synced', 'synced']);
  const loaded = loads();
  badgeRenders.clear();

  // b2's copy here is no longer listed: the book is the service's alone.
  await act(async () => lists.setLocalSyncedBooks((l) => l.filter((b) => b.id !== 'b2')));
  await settle();
  expect(kIds.map(badge)).toEqual(['synced', 'server-only', 'synced']);
  expect(loads()).toBe(loaded);
  expect([...badgeRenders.keys()]).toEqual(['b2']);
  host.remove();
});

it('a library larger than a screenful is drawn whole after its first frame', async () => {
  const many = Array.from({ length: 45 }, (_, i) => `m${i}`);
  kIds.push(...many);
  try {
    await openLibrary();
    await act(async () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    await settle();
    expect(document.querySelectorAll('[data-testid="book-card"]').length).toBe(48);
  } finally {
    kIds.splice(3);
  }
});

it("at the window's start the synchronisation refresh waits for the library to be drawn", async () => {
  resetFirstScreen();
  // The service's book list answers only when the test says.
  let answer = () => {};
  const answered = new Promise<void>((r) => (answer = r));
  const served = fake.http.fetch.getMockImplementation()!;
  fake.http.fetch.mockImplementation(async (req) => {
    if (new URL(req.url).pathname === '/books') await answered;
    return served(req);
  });
  await openLibrary();
  const paths = () => fake.http.fetch.mock.calls.map(([r]) => new URL(r.url).pathname.slice(1));
  expect(paths()).toContain('books');
  expect(paths()).not.toContain('books/synced');

  answer();
  await settle();
  await act(async () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  await settle();
  expect(document.querySelectorAll('[data-testid="book-card"]').length).toBe(kIds.length);
  expect(paths()).toContain('books/synced');
  expect(lists.isReady).toBe(true);
});

it('a book that appears in the lists is loaded into the library', async () => {
  await openLibrary();
  const cards = () => [...document.querySelectorAll('[data-testid="book-card"]')].map((c) => c.getAttribute('data-book-id'));
  expect(cards()).toEqual(kIds);

  // Another machine adds b4 to the service; the next refresh lists it.
  kIds.push('b4');
  try {
    await act(async () => lists.refresh());
    await settle();
    expect(cards()).toEqual(['b1', 'b2', 'b3', 'b4']);
  } finally {
    kIds.pop();
  }
});

const type = (text: string) =>
  act(async () => {
    const input = document.getElementById('library-search') as HTMLInputElement;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
const shown = () => [...document.querySelectorAll<HTMLElement>('[data-testid="book-card"]')].filter((c) => !c.hidden).map((c) => c.dataset.bookId);
const nextFrame = () => act(async () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

it('a search hides the cards that do not match without redrawing the cards, the tour points at the first card shown, and nothing found shows the welcome texts', async () => {
  await openLibrary();
  badgeRenders.clear();

  // The first-book tour points at the first card on screen and its delete button.
  const guided = () => [document.querySelector<HTMLElement>('[data-guide="book-card"]')?.dataset.bookId, document.querySelector('[data-guide="bottom-book-card"]')?.closest<HTMLElement>('[data-testid="book-card"]')?.dataset.bookId];
  expect(guided()).toEqual(['b1', 'b1']);

  await type('livre B2');
  expect(shown()).toEqual(['b2']);
  expect(guided()).toEqual(['b2', 'b2']);
  expect(document.querySelectorAll('[data-guide="book-card"], [data-guide="bottom-book-card"]')).toHaveLength(2);
  expect(document.getElementById('add-work')).toBeNull();
  await type('nulle part');
  expect(document.getElementById('library-welcome')).not.toBeNull();
  expect(document.getElementById('library')?.hidden).toBe(true);
  await type('');
  expect(shown()).toEqual(kIds);
  expect(guided()).toEqual(['b1', 'b1']);
  expect(document.getElementById('add-work')).not.toBeNull();
  expect(badgeRenders.size).toBe(0);
});

it('a search sets the first screenful of cards in its own frame and every card after it', async () => {
  // Forty books: more than the window's screenful (fifteen cards at 1024 × 768).
  kIds.push(...Array.from({ length: 37 }, (_, i) => `b${i + 4}`));
  try {
    await openLibrary();
    await nextFrame();
    await settle();
    expect(shown()).toEqual(kIds);

    await type('livre b3');
    expect(shown()).toEqual(['b3', ...Array.from({ length: 10 }, (_, i) => `b3${i}`)]);
    await type('');
    expect(shown().slice(0, 15)).toEqual(kIds.slice(0, 15));
    await nextFrame();
    expect(shown()).toEqual(kIds);
    // A later keystroke before that frame wins: nothing of the earlier one is left behind.
    await type('livre b1');
    await type('livre b2');
    await nextFrame();
    expect(shown()).toEqual(['b2', ...Array.from({ length: 10 }, (_, i) => `b2${i}`)]);
  } finally {
    kIds.splice(3);
  }
});
