import { afterEach, expect, it, vi } from 'vitest';
import { crashReportBody, platformOf } from './crashReport';

afterEach(() => vi.unstubAllGlobals());

it.each([
  ['Mozilla/5.0 (Macintosh; Intel Mac OS X)', 'desktop-macos'],
  ['Mozilla/5.0 (Windows NT 10.0; Win64)', 'desktop-windows'],
  ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit', 'desktop-linux'],
  ['Something', 'desktop'],
])('platform of %s', (ua, platform) => expect(platformOf(ua)).toBe(platform));

it('a rejection with a plain text has no stack; keys keep their order', () => {
  vi.stubGlobal('navigator', { userAgent: 'X11; Linux' });
  vi.stubGlobal('location', { pathname: '/home' });
  const body = JSON.parse(JSON.stringify(crashReportBody('UnhandledRejection', 'boom')));
  expect(Object.keys(body)).toEqual(['appName', 'appVersion', 'platform', 'osVersion', 'errorType', 'errorMessage', 'screenName', 'breadcrumbs']);
  expect(body).toMatchObject({ errorType: 'UnhandledRejection', errorMessage: 'boom', screenName: '/home', platform: 'desktop-linux' });
});
