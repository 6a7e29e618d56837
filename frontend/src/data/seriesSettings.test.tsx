// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { resetPlatformCache } from '../api/client';
import '../i18n';
import { useOfflineMode } from '../session/OfflineMode';
import { renderSignedIn } from '../test/dataProviders';
import { installFakeBridge, jsonAnswer, removeFakeBridge } from '../test/fakeBridge';
import { useSeriesSettingsData } from './seriesSettings';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
let fake: ReturnType<typeof installFakeBridge>;
let host: HTMLDivElement;
let seen: { data: ReturnType<typeof useSeriesSettingsData>; offline: ReturnType<typeof useOfflineMode> } | null = null;

function Probe() {
  seen = { data: useSeriesSettingsData('s1'), offline: useOfflineMode() };
  return null;
}

beforeEach(async () => {
  fake = installFakeBridge();
  resetPlatformCache();
  host = document.createElement('div');
  await renderSignedIn(<Probe />, host);
});

afterEach(() => {
  removeFakeBridge();
  seen = null;
});

// Each side answers the update in its own form; only its own form of success counts.
test.each([
  { side: 'service', answer: { success: true }, saved: true },
  { side: 'service', answer: { success: false }, saved: false },
  { side: 'service', answer: true, saved: false },
  { side: 'local', answer: true, saved: true },
  { side: 'local', answer: false, saved: false },
  { side: 'local', answer: { success: true }, saved: false },
])('the series update on the $side path answering $answer', async ({ side, answer, saved }) => {
  fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_platform' ? 'linux' : cmd === 'update_series' ? answer : null));
  fake.http.fetch.mockImplementation(async () => jsonAnswer(answer));
  if (side === 'local') await act(async () => seen!.offline.toggleOfflineMode());

  let result: boolean | undefined;
  await act(async () => {
    result = await seen!.data.update('Les Cendres', 'Trois tomes');
  });
  expect(result).toBe(saved);

  const commands = fake.invoke.mock.calls.filter(([cmd]) => cmd === 'update_series');
  const requests = fake.http.fetch.mock.calls.map(([req]) => `${req.method} ${new URL(req.url).pathname}`);
  if (side === 'local') {
    expect(commands).toEqual([['update_series', { data: { seriesId: 's1', name: 'Les Cendres', description: 'Trois tomes' } }]]);
    expect(requests).toEqual([]);
  } else {
    expect(requests).toEqual(['PUT /series/update']);
    expect(commands).toEqual([]);
  }
});

test.each(['service', 'local'])('the new book order on the %s path', async (side) => {
  fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_platform' ? 'linux' : true));
  fake.http.fetch.mockImplementation(async () => jsonAnswer(true));
  if (side === 'local') await act(async () => seen!.offline.toggleOfflineMode());
  const order = [
    { bookId: 'b2', order: 1 },
    { bookId: 'b1', order: 2 },
  ];
  await act(async () => {
    expect(await seen!.data.reorder(order)).toBe(true);
  });
  if (side === 'local') {
    expect(fake.invoke.mock.calls.find(([cmd]) => cmd === 'reorder_series_books')).toEqual(['reorder_series_books', { data: { seriesId: 's1', bookIds: ['b2', 'b1'] } }]);
  } else {
    const [req] = fake.http.fetch.mock.calls[0];
    expect(JSON.parse(new TextDecoder().decode(req.body as Uint8Array))).toEqual({ seriesId: 's1', booksOrder: order });
  }
});
