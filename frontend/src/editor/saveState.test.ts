import { beforeEach, describe, expect, it } from 'vitest';
import { forgetSavesHeld, freshestContent, saveMark, savesAllHeld, serviceHolds, trackSave, watchSavesAllHeld } from './saveState';

const doc = (text: string) => ({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
const later = () => {
  let answer: (ok: boolean) => void = () => {};
  const promise = new Promise<boolean>((r) => (answer = r));
  return { promise, answer };
};
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the text a version opens with', () => {
  it('is what the read answered, unless a save of that version was stored after the read began', async () => {
    const t = { chapterId: 'c1', version: 4 };
    trackSave(t, doc('before'), Promise.resolve(true));
    await settle();
    const mark = saveMark();
    expect(freshestContent(t, mark, 'read')).toBe('read');

    const save = later();
    trackSave(t, doc('with the sentence'), save.promise);
    save.answer(true);
    await settle();
    expect(freshestContent(t, mark, 'read')).toBe(JSON.stringify(doc('with the sentence')));
    expect(freshestContent({ chapterId: 'c1', version: 5 }, mark, 'read')).toBe('read');
    expect(freshestContent(t, saveMark(), 'read')).toBe('read');
  });

  it('an older save answered after a newer one, or a refused save, changes nothing', async () => {
    const t = { chapterId: 'c2', version: 2 };
    const mark = saveMark();
    const older = later();
    const newer = later();
    const refused = later();
    trackSave(t, doc('older'), older.promise);
    trackSave(t, doc('newer'), newer.promise);
    newer.answer(true);
    await settle();
    older.answer(true);
    trackSave(t, doc('refused'), refused.promise);
    refused.answer(false);
    await settle();
    expect(freshestContent(t, mark, 'read')).toBe(JSON.stringify(doc('newer')));
  });
});

describe('a save said not stored that the service holds after all', () => {
  beforeEach(forgetSavesHeld);
  const t = { chapterId: 'held', version: 2 };
  const other = { chapterId: 'held', version: 3 };
  type Step = () => Promise<void>;
  const save = (text: string, stored: boolean, target = t): Step => async () => {
    trackSave(target, doc(text), Promise.resolve(stored));
    await settle();
  };
  const read = (text: string, target = t): Step => async () => {
    freshestContent(target, saveMark(), JSON.stringify(doc(text)));
  };
  // Members in another order: the same document, as the back end stores it.
  const refreshed = (text: string): Step => async () =>
    serviceHolds(t, JSON.stringify({ content: [{ content: [{ text, type: 'text' }], type: 'paragraph' }], type: 'doc' }));
  it.each([
    ['nothing is learned after it', [save('tapé', false)], false],
    ['a read answers its text', [save('tapé', false), read('tapé')], true],
    ['a refresh records its text', [save('tapé', false), refreshed('tapé')], true],
    ['the service was found to hold its text before it failed', [save('avant', true), save('tapé', false), refreshed('tapé'), save('tapé', false)], true],
    ['a later save of the version is stored', [save('tapé', false), save('tapé encore', true)], true],
    ['a read answers another text', [save('tapé', false), read('avant')], false],
    ['the service held its text, then another machine\'s', [save('tapé', false), read('tapé'), refreshed('ailleurs')], false],
    ['a newer save failed too, and the service holds the older text', [save('tapé', false), save('tapé encore', false), read('tapé')], false],
    ['a newer save failed too, and the service holds the newer text', [save('tapé', false), save('tapé encore', false), read('tapé encore')], true],
    ['the read is of another version', [save('tapé', false), read('tapé', other)], false],
    ["another version's save failed and is not held", [save('tapé', false), read('tapé'), save('trois', false, other)], false],
  ] as [string, Step[], boolean][])('%s', async (_, steps, held) => {
    for (const step of steps) await step();
    expect(savesAllHeld()).toBe(held);
  });

  it.each([
    ['another text', 'avant', false],
    ['the same text', 'tapé', true],
  ])('the late answer of an older save that sent %s', async (_, text, held) => {
    const heard: boolean[] = [];
    const stop = watchSavesAllHeld(() => heard.push(savesAllHeld()));
    const older = later();
    trackSave(t, doc(text), older.promise);
    await save('tapé', false)();
    older.answer(true);
    await settle();
    stop();
    expect(savesAllHeld()).toBe(held);
    expect(heard).toEqual(held ? [false, true] : [false]);
  });
});
