// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deleteCookie, readCookie, readPreference, writeCookie } from './preferences';

// A cookie jar in place of the document's: `persists` false behaves like a scheme whose cookies
// are not kept (every write is dropped).
function installCookieJar(persists: boolean) {
  const writes: string[] = [];
  let jar = new Map<string, string>();
  Object.defineProperty(document, 'cookie', {
    configurable: true,
    get: () => [...jar].map(([k, v]) => `${k}=${v}`).join('; '),
    set: (text: string) => {
      writes.push(text);
      if (!persists) return;
      const [pair, ...attributes] = text.split(';');
      const [name, value] = [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)];
      const expired = attributes.some((a) => a.trim() === 'expires=Thu, 01 Jan 1970 00:00:00 GMT');
      if (expired) jar.delete(name);
      else jar.set(name, value);
    },
  });
  return {
    writes,
    restart: () => (jar = persists ? jar : new Map()),
    set: (raw: string) => (jar = new Map(raw.split('; ').map((p) => [p.slice(0, p.indexOf('=')), p.slice(p.indexOf('=') + 1)]))),
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete (document as { cookie?: string }).cookie;
  vi.useRealTimers();
});

describe('cookies', () => {
  it('writes the cookie in the fixed form with its expiry', () => {
    vi.useFakeTimers({ now: Date.UTC(2025, 0, 15, 12, 0, 0) });
    const jar = installCookieJar(true);
    writeCookie('lang', 'en', 365);
    deleteCookie('lang');
    expect(jar.writes).toStrictEqual([
      'lang=en; expires=Thu, 15 Jan 2026 12:00:00 GMT;  path=/;  SameSite=Strict;',
      'lang=; expires=Thu, 01 Jan 1970 00:00:00 GMT;  path=/;  SameSite=Strict;',
    ]);
  });

  it('reads the part after the first name= of the matching cookie', () => {
    const jar = installCookieJar(true);
    const cases: { cookies: string; name: string; value: string | null }[] = [
      { cookies: 'theme=light; lang=en', name: 'lang', value: 'en' },
      { cookies: 'xlang=de; lang=fr', name: 'lang', value: 'fr' },
      { cookies: 'lang=en=GB', name: 'lang', value: 'en=GB' },
      { cookies: 'theme=dark', name: 'lang', value: null },
      { cookies: 'lang=', name: 'lang', value: '' },
    ];
    for (const { cookies, name, value } of cases) {
      jar.set(cookies);
      expect(readCookie(name), cookies).toBe(value);
    }
  });
});

describe('preferences', () => {
  it('survive a restart whether or not the scheme keeps cookies', () => {
    for (const persists of [true, false]) {
      localStorage.clear();
      const jar = installCookieJar(persists);
      writeCookie('theme', 'light', 365);
      writeCookie('indent_notice_seen', 'true', 365);
      jar.restart();
      expect(readPreference('theme'), `persists=${persists}`).toBe('light');
      expect(readPreference('indent_notice_seen'), `persists=${persists}`).toBe('true');
      expect(readPreference('lang'), `persists=${persists}`).toBeNull();
    }
  });

  it('a deleted preference is gone from both places', () => {
    installCookieJar(true);
    writeCookie('lang', 'en', 365);
    deleteCookie('lang');
    expect(readPreference('lang')).toBeNull();
  });

  it('a cookie set elsewhere wins over the stored copy', () => {
    const jar = installCookieJar(true);
    writeCookie('lang', 'en', 365);
    jar.set('lang=fr');
    expect(readPreference('lang')).toBe('fr');
  });
});
