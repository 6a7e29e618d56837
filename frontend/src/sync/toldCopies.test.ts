// What the writer reads of each kept copy, from the copies the back end and the service list.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import i18n from '../i18n';
import { toldCopy, type ListedCopy } from './compare';
import { conflictText } from './SyncContext';

const told = (c: ListedCopy, deleted = false) => {
  const t = toldCopy(c, deleted);
  return t ? conflictText(t) : null;
};

describe('a kept copy as told', () => {
  beforeAll(() => i18n.changeLanguage('fr'));
  afterAll(() => i18n.changeLanguage('fr'));

  it('names the copy, so two copies of one chapter kept in one minute read as two messages', () => {
    const a = told({ kind: 'chapter', name: 'Chapitre 3', copy: 'Chapitre 3 (copie en conflit, 2026-12-25 22:35)' });
    const b = told({ kind: 'chapter', name: 'Chapitre 3', copy: 'Chapitre 3 (copie en conflit, 2026-12-25 22:35, 2)' });
    expect(a).toBe('Le chapitre « Chapitre 3 » a été modifié sur deux appareils : le texte le plus récent reste en place, l\'autre est gardé dans « Chapitre 3 (copie en conflit, 2026-12-25 22:35) ».');
    expect(b).not.toBe(a);
    expect(b).toContain('« Chapitre 3 (copie en conflit, 2026-12-25 22:35, 2) »');
  });

  it.each([
    ['a note', { kind: 'note', name: 'Pistes', copy: 'Pistes (copie en conflit, 2026-12-25 22:35)' }, false, 'La note « Pistes » a été modifiée sur deux appareils : le texte le plus récent reste en place, l\'autre est gardé dans « Pistes (copie en conflit, 2026-12-25 22:35) ».'],
    ['a chapter deleted elsewhere', { kind: 'chapter', name: 'Ch', copy: 'Ch (copie en conflit, 2026-12-25 22:35)' }, true, 'Le chapitre « Ch » a été supprimé sur un appareil qui n\'en avait pas vu tout le texte : ce qu\'il n\'avait pas vu est gardé dans « Ch (copie en conflit, 2026-12-25 22:35) ».'],
    ['a book deleted elsewhere', { kind: 'book', name: 'Livre', copy: 'Livre (copie en conflit, 2026-12-25 22:35)' }, true, 'Le livre « Livre » a été supprimé sur un autre appareil alors que des textes écrits ici ne lui étaient pas parvenus : ils sont gardés dans le livre « Livre (copie en conflit, 2026-12-25 22:35) ».'],
    // An earlier release names no copy: the message as it was.
    ['no copy named', { kind: 'chapter', name: 'Ch' }, false, 'Le chapitre « Ch » a été modifié sur deux appareils : le texte le plus récent reste en place, l\'autre est gardé dans une copie en conflit.'],
    ['a copy that is no title', { kind: 'chapter', name: 'Ch', copy: 42 }, false, 'Le chapitre « Ch » a été modifié sur deux appareils : le texte le plus récent reste en place, l\'autre est gardé dans une copie en conflit.'],
    ['a copy longer than any title', { kind: 'chapter', name: 'Ch', copy: 'x'.repeat(5000) }, false, 'Le chapitre « Ch » a été modifié sur deux appareils : le texte le plus récent reste en place, l\'autre est gardé dans une copie en conflit.'],
    ['a kind not known here', { kind: 'spell', name: 'Ch', copy: 'Ch (copie)' }, false, null],
    // A book is kept only for a deletion, never as a text changed on both sides.
    ['a book listed as a text changed on both sides', { kind: 'book', name: 'Livre', copy: 'Livre (copie en conflit, 2026-12-25 22:35)' }, false, null],
  ] as [string, ListedCopy, boolean, string | null][])('%s', (_, listed, deleted, text) => {
    expect(told(listed, deleted)).toBe(text);
  });

  it('is in the window’s language', async () => {
    await i18n.changeLanguage('en');
    expect(told({ kind: 'chapter', name: 'Ch', copy: 'Ch (conflicting copy, 2026-12-25 22:35, 2)' })).toBe(
      'The chapter “Ch” was changed on two devices: the latest text stays in place, the other is kept in “Ch (conflicting copy, 2026-12-25 22:35, 2)”.',
    );
  });
});
