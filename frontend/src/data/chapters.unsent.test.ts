// A chapter version read from the service, beside this computer's store of it: the store's text
// opens where it is this machine's own and not sent yet, unless the window read or saved the
// service's text after it.
import { afterEach, beforeEach, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { chapterDrafts } from './chapterDrafts';
import { unsentFirst } from './chapters';

const doc = (text: string) => JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
const service = doc('as the service holds it');
const here = doc('saved here offline');

// This store's text of version 2, and whether it is its base (exchanged) or changed here.
let local: { text: string; sent: boolean } | null;
let seen: unknown;
beforeEach(() => {
  local = null;
  seen = undefined;
  const fake = installFakeBridge('main');
  fake.invoke.mockImplementation(async (cmd, args) => {
    const data = (args as { data?: { read?: { content: string }[] } }).data ?? {};
    if (cmd === 'texts_seen') {
      if (seen) throw new Error(String(seen));
      const digest = (t: string) => `d(${t})`;
      const stored = local ? [`2:${digest(local.text)}`] : [];
      return { held: stored, read: (data.read ?? []).map((r) => digest(r.content)), stored, typedOver: local && !local.sent ? stored : [] };
    }
    if (cmd === 'get_whole_chapter') return local ? { chapterId: 'c', chapterContent: { version: 2, content: local.text, wordsCount: 3 } } : null;
    return null;
  });
});
afterEach(() => removeFakeBridge());

let n = 0;
const kCases: { name: string; local: { text: string; sent: boolean } | null; before?: string[]; seen?: string; opens: string }[] = [
  { name: 'a text saved here and not sent', local: { text: here, sent: false }, opens: here },
  { name: 'a text saved here, the service’s read in this window before it', local: { text: here, sent: false }, before: [service, here], opens: here },
  { name: 'a text saved here, then the service’s saved in this window after it (its local copy still to come)', local: { text: here, sent: false }, before: [here, service], opens: service },
  { name: 'the store’s text as last exchanged', local: { text: here, sent: true }, opens: service },
  { name: 'the same text on both sides', local: { text: service, sent: false }, opens: service },
  { name: 'a chapter this store does not keep', local: null, opens: service },
  { name: 'a store that cannot tell', local: { text: here, sent: false }, seen: 'closed', opens: service },
];

it.each(kCases)('read from the service, with $name', async (c) => {
  const chapterId = `c${++n}`;
  local = c.local;
  seen = c.seen;
  for (const text of c.before ?? []) chapterDrafts.standsOn({ chapterId, version: 2 }, text);
  const read = await unsentFirst({ chapterId, title: 'Chapitre', chapterOrder: 1, chapterContent: { version: 2, content: service, wordsCount: 5 } }, 'b');
  expect(read?.chapterContent?.content).toBe(c.opens);
});
