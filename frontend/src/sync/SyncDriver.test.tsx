// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { resetPlatformCache } from '../api/client';
import { AlertProvider } from '../shared/alerts';
import { firstScreenDrawn } from '../shared/firstScreen';
import i18n from '../i18n';
import { OfflineModeProvider, useOfflineMode, type OfflineModeValue } from '../session/OfflineMode';
import { SessionContext } from '../session/SessionContext';
import { installFakeBridge, jsonAnswer, removeFakeBridge } from '../test/fakeBridge';
import { SyncProvider, useBookSyncStatus } from './SyncContext';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const book = (contentTime: number) => ({
  id: 'b1', title: 'B', lastUpdate: 1, chapters: [{ id: 'c1', name: 'c', lastUpdate: 1, contents: [{ id: 'v1', lastUpdate: contentTime }], info: null }],
  characters: [], locations: [], worlds: [], incidents: [], plotPoints: [], issues: [], actSummaries: [], guideLine: null, aiGuideLine: null,
  bookTools: null, spells: [], spellTags: [], notes: [], noteTags: [],
});

let fake: ReturnType<typeof installFakeBridge>;
let host: HTMLDivElement;
let root: Root;
let offline: OfflineModeValue;
let status = '';
const requests: { method: string; path: string; body: unknown }[] = [];

function Probe() {
  offline = useOfflineMode();
  status = useBookSyncStatus('b1');
  return null;
}

// The local copy holds a newer chapter text than the service's.
beforeEach(() => {
  // The window's first screen is drawn: the driver refreshes at once.
  firstScreenDrawn();
  resetPlatformCache();
  localStorage.clear();
  requests.length = 0;
  fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd) => {
    const answers: Record<string, unknown> = {
      get_platform: 'linux', get_synced_books: [book(5)], get_synced_series: [],
      get_sync_state: { clockOffset: 0, generation: null, booksCursor: 0, seriesCursor: 0 },
      get_pending_tombstones: { batch: 1, tombstones: [] },
      sync_book_to_server: { zorvBooks: [{ book_id: 'b1' }] },
    };
    return answers[cmd] ?? null;
  });
  fake.http.fetch.mockImplementation(async (req) => {
    const url = new URL(req.url);
    const body = req.body ? JSON.parse(new TextDecoder().decode(req.body)) : null;
    requests.push({ method: req.method, path: url.pathname.slice(1), body });
    const stand = { serverTime: 1_800_000_000, deletionCursor: 1_799_999_999, generation: 'g1' };
    if (url.pathname === '/books/synced') return jsonAnswer({ books: [book(1)], tombstones: [], ...stand });
    if (url.pathname === '/series/synced') return jsonAnswer({ series: [], tombstones: [], ...stand });
    return jsonAnswer(true);
  });
  host = document.createElement('div');
});
afterEach(() => {
  act(() => root.unmount());
  removeFakeBridge();
});

// The offline state is set first, then the author connects, as start-up does.
async function mount(opts: { dbReady: boolean; offline?: boolean }) {
  root = createRoot(host);
  const tree = (isConnected: boolean) => (
    <AlertProvider>
      <OfflineModeProvider>
        <SessionContext.Provider value={{ session: { isConnected, accessToken: 't', user: null }, setSession: () => {} }}>
          <Probe />
          <SyncProvider>
            <Probe />
          </SyncProvider>
        </SessionContext.Provider>
      </OfflineModeProvider>
    </AlertProvider>
  );
  await act(async () => root.render(tree(false)));
  await act(async () => offline.setOfflineMode((s) => ({ ...s, isDatabaseInitialized: opts.dbReady, isManuallyOffline: !!opts.offline, isOffline: !!opts.offline })));
  await act(async () => root.render(tree(true)));
  await settle();
}
const settle = async () => {
  for (let i = 0; i < 30; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
};
const commands = () => fake.invoke.mock.calls.map(([c]) => c);

// Where the exchange left the deletion records goes to the author's own store, never to the
// machine's localStorage.
const kept = () => fake.invoke.mock.calls.filter(([c]) => c === 'set_sync_state').map(([, a]) => (a as { data: unknown }).data);

it('online with the store open: refreshes, sends what is newer here, and keeps the cursors in the store', async () => {
  await mount({ dbReady: true });
  expect(commands()).toContain('sync_book_to_server');
  expect(requests.map((r) => `${r.method} ${r.path}`)).toContain('PATCH book/sync/client-to-server');
  expect(kept()).toContainEqual({ generation: 'g1', booksCursor: 1_799_999_999, seriesCursor: 1_799_999_999, sentBatch: 1 });
  expect(localStorage.length).toBe(0);
  expect(status).toBe('synced');
});

it('offline: neither refreshes nor sends, and the card shows synced; going online starts both', async () => {
  await mount({ dbReady: true, offline: true });
  expect(requests).toEqual([]);
  expect(status).toBe('synced');
  await act(async () => offline.toggleOfflineMode());
  await settle();
  expect(requests.map((r) => r.path)).toEqual(expect.arrayContaining(['books/synced', 'series/synced', 'book/sync/client-to-server']));
});

it('before the store is open: the service alone, with time 0 and no deletion records', async () => {
  await mount({ dbReady: false });
  const synced = requests.filter((r) => r.path === 'books/synced');
  expect(synced.map((r) => r.body)).toEqual([{ lastOnlineTimestamp: 0, tombstones: [] }]);
  expect(commands()).not.toContain('get_pending_tombstones');
  expect(commands()).not.toContain('apply_book_tombstones');
  expect(status).toBe('server-only');
  expect(kept()).toEqual([]);
});

it('a busy service: the window says so, not offline, and refreshes again after its Retry-After', async () => {
  const serve = fake.http.fetch.getMockImplementation()!;
  let busy = true;
  fake.http.fetch.mockImplementation(async (req) => {
    if (!busy) return serve(req);
    requests.push({ method: req.method, path: new URL(req.url).pathname.slice(1), body: null });
    return { ...jsonAnswer({ message: 'Le service est très sollicité.' }), status: 503, statusText: 'Service Unavailable', headers: [['content-type', 'application/json'], ['retry-after', '1']] };
  });
  await mount({ dbReady: true });
  expect(host.textContent).toContain(i18n.t('errors.serviceBusy'));
  expect(offline.isCurrentlyOffline()).toBe(false);
  expect(commands()).not.toContain('sync_book_to_server');
  busy = false;
  requests.length = 0;
  await act(async () => new Promise((r) => setTimeout(r, 1100)));
  await settle();
  expect(requests.map((r) => `${r.method} ${r.path}`)).toEqual(expect.arrayContaining(['POST books/synced', 'PATCH book/sync/client-to-server']));
  expect(status).toBe('synced');
});
