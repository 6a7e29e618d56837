import { describe, expect, it } from 'vitest';
import { freshestContent, saveMark, trackSave } from './saveState';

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
