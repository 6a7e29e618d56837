import { describe, expect, it } from 'vitest';
import type { SessionUser } from '../session/SessionContext';
import { firstBookTourDue } from './firstBookTourDue';

const user = (...done: string[]) => ({ id: 'u', username: 'u', email: 'e', guideTour: done.map((d) => ({ [d]: true })) }) as SessionUser;
const storage = (keys: Record<string, string | undefined>) => ({ getItem: (k: string) => keys[k] ?? null });

describe('the first-book tour is due', () => {
  const cases = [
    { name: 'online, home tour done, a PIN, a book', libraryEmpty: false, hasPin: true, offline: false, user: user('home-basic'), keys: {}, due: true },
    { name: 'not before a PIN exists', libraryEmpty: false, hasPin: false, offline: false, user: user('home-basic'), keys: {}, due: false },
    { name: 'not before the home tour is done', libraryEmpty: false, hasPin: true, offline: false, user: user(), keys: {}, due: false },
    { name: 'not in an empty library', libraryEmpty: true, hasPin: true, offline: false, user: user('home-basic'), keys: {}, due: false },
    { name: 'not once done', libraryEmpty: false, hasPin: true, offline: false, user: user('home-basic', 'new-first-book'), keys: {}, due: false },
    // Offline the two keys of this machine decide, not the author's record.
    { name: 'offline by the keys', libraryEmpty: false, hasPin: true, offline: true, user: user(), keys: { 'guide-tour-home-basic': 'true' }, due: true },
    {
      name: 'offline, done by its key',
      libraryEmpty: false,
      hasPin: true,
      offline: true,
      user: user('home-basic'),
      keys: { 'guide-tour-home-basic': 'true', 'guide-tour-new-first-book': 'true' },
      due: false,
    },
    { name: 'offline, the home tour not done here', libraryEmpty: false, hasPin: true, offline: true, user: user('home-basic'), keys: { 'guide-tour-home-basic': 'false' }, due: false },
  ];
  it.each(cases)('$name', (c) => {
    expect(firstBookTourDue({ ...c, storage: storage(c.keys) })).toBe(c.due);
  });
});
