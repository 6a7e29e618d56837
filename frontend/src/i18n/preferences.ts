// The front end's cookies (`lang`, `theme`, `indent_notice_seen`). The shell's own scheme may not
// keep cookies across restarts, so every value is also kept in localStorage; a read takes the
// cookie when there is one and the stored copy otherwise.

export type CookieName = 'lang' | 'theme' | 'indent_notice_seen';

const kStoragePrefix = 'cookie:';
const kDayMs = 24 * 60 * 60 * 1000;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // storage disabled
  }
}

/** The cookie's value as `document.cookie` has it, or null when it is not set. */
export function readCookie(name: string): string | null {
  const prefix = `${name}=`;
  for (const part of document.cookie.split(';')) {
    const item = part.trimStart();
    if (item.startsWith(prefix)) return item.slice(prefix.length);
  }
  return null;
}

export function writeCookie(name: CookieName, value: string, days: number): void {
  const expires = new Date(Date.now() + days * kDayMs).toUTCString();
  document.cookie = `${name}=${value}; expires=${expires};  path=/;  SameSite=Strict;`;
  try {
    storage()?.setItem(kStoragePrefix + name, value);
  } catch {
    // full or disabled storage: the cookie alone keeps the value
  }
}

export function deleteCookie(name: CookieName): void {
  document.cookie = `${name}=; expires=Thu, 01 Jan 1970 00:00:00 GMT;  path=/;  SameSite=Strict;`;
  try {
    storage()?.removeItem(kStoragePrefix + name);
  } catch {
    // nothing stored
  }
}

/** The preference's value: the cookie, else the stored copy, else null. */
export function readPreference(name: CookieName): string | null {
  const cookie = readCookie(name);
  if (cookie !== null && cookie !== '') return cookie;
  try {
    return storage()?.getItem(kStoragePrefix + name) ?? null;
  } catch {
    return null;
  }
}
