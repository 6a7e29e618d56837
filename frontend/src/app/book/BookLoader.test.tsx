// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { resetPlatformCache } from '../../api/client';
import '../../i18n';
import { AlertProvider } from '../../shared/alerts';
import { BookProvider, useCurrentBook } from '../../shared/bookContext';
import { resetFirstScreen } from '../../shared/firstScreen';
import { OfflineModeProvider, useOfflineMode, type OfflineModeValue } from '../../session/OfflineMode';
import { SessionContext } from '../../session/SessionContext';
import { SyncProvider } from '../../sync/SyncContext';
import { installFakeBridge, jsonAnswer, removeFakeBridge } from '../../test/fakeBridge';
import { BookLoader } from './BookLoader';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const props = { bookId: 'b1', authorId: 'a', title: 'Livre', subTitle: '', summary: '', serie: 0, publicationDate: '', desiredWordCount: 0, totalWordCount: 0, coverImage: '', bookMeta: null, isPublished: false };
const summary = {
  id: 'b1', title: 'Livre', subTitle: null, lastUpdate: 1, chapters: [], characters: [], locations: [], worlds: [], incidents: [], plotPoints: [],
  issues: [], actSummaries: [], guideLine: null, aiGuideLine: null, bookTools: null, spells: [], spellTags: [], notes: [], noteTags: [],
};

let fake: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  // The refresh's longest wait for a library never elapses here: the book must let it go itself.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  resetFirstScreen();
  resetPlatformCache();
  localStorage.clear();
  fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd) => {
    const answers: Record<string, unknown> = { get_platform: 'linux', get_synced_books: [summary], get_synced_series: [], offline_mode_get: { hasPin: false } };
    return answers[cmd] ?? null;
  });
  fake.http.fetch.mockImplementation(async (req) => {
    const path = new URL(req.url).pathname.slice(1);
    if (path === 'book/basic-information') return jsonAnswer(props);
    if (path === 'books/synced') return jsonAnswer({ books: [summary], tombstones: [] });
    if (path === 'series/synced') return jsonAnswer({ series: [], tombstones: [] });
    return jsonAnswer(true);
  });
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

it('a book opened first, before any library, lets the start refresh go at once and opens', async () => {
  let offline: OfflineModeValue | undefined;
  let opened = '';
  function Probe() {
    offline = useOfflineMode();
    opened = useCurrentBook().book?.bookId ?? '';
    return null;
  }
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  await act(async () =>
    root.render(
      <MemoryRouter initialEntries={['/book/b1']}>
        <AlertProvider>
          <OfflineModeProvider>
            <SessionContext.Provider value={{ session: { isConnected: true, accessToken: 't', user: null }, setSession: () => {} }}>
              <SyncProvider>
                <BookProvider>
                  <Probe />
                  <Routes>
                    <Route path="/book/:bookId" element={<BookLoader />} />
                  </Routes>
                </BookProvider>
              </SyncProvider>
            </SessionContext.Provider>
          </OfflineModeProvider>
        </AlertProvider>
      </MemoryRouter>,
    ),
  );
  await act(async () => offline!.setOfflineMode((s) => ({ ...s, isDatabaseInitialized: true })));
  // Turns of the event loop (not of the clock) until the book is open.
  for (let i = 0; i < 200 && opened !== 'b1'; i++) await act(async () => new Promise((r) => setImmediate(r)));
  expect(opened).toBe('b1');
  act(() => root.unmount());
  host.remove();
});
