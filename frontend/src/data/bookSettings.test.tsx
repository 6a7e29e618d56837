// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { resetPlatformCache } from '../api/client';
import { setLanguage } from '../i18n';
import { renderSignedIn } from '../test/dataProviders';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { useBookSettingsData } from './bookSettings';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom's Blob cannot give its bytes, which the shell's multipart writer reads.
Blob.prototype.arrayBuffer ??= function (this: Blob) {
  return new Promise<ArrayBuffer>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.readAsArrayBuffer(this);
  });
};
let fake: ReturnType<typeof installFakeBridge>;
let seen: ReturnType<typeof useBookSettingsData> | null = null;

function Probe() {
  seen = useBookSettingsData();
  return null;
}

beforeEach(async () => {
  fake = installFakeBridge();
  resetPlatformCache();
  const host = document.createElement('div');
  await renderSignedIn(<Probe />, host);
});

afterEach(async () => {
  removeFakeBridge();
  seen = null;
  await setLanguage('fr');
});

// A cover that could not reach the service is neither sent nor kept: its message says so, and
// never that the writer's text is kept.
test.each([
  { lang: 'fr', says: 'La couverture n\'a pas été envoyée', never: 'gardé' },
  { lang: 'en', says: 'The cover was not sent', never: 'kept' },
])('an unreachable service fails the cover upload with the cover\'s own message ($lang)', async ({ lang, says, never }) => {
  await setLanguage(lang);
  fake.invoke.mockImplementation(async (cmd) => (cmd === 'get_platform' ? 'linux' : null));
  fake.http.fetch.mockRejectedValue('Couldn\'t connect to server');
  let message = '';
  await act(async () => {
    await seen!.uploadCover('b1', new Blob(['png'], { type: 'image/png' })).catch((e: Error) => (message = e.message));
  });
  expect(message).toContain(says);
  expect(message).not.toContain(never);
});
