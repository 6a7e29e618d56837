import { describe, expect, it } from 'vitest';
import { articleBlocks, counterTone, formHasSubject, groupDefinitions, htmlToText, insertedParagraphs, personCells, tagSuggestions, withoutStartMarker } from './text';

describe('preview text', () => {
  it.each([
    ['starting...\nIl était une fois', 'Il était une fois'],
    ['starting\n\n  Texte', 'Texte'],
    ['starting.Texte', 'Texte'],
    ['starting....Texte', '.Texte'],
    ['Texte starting...', 'Texte starting...'],
    ['', ''],
  ])('%j previews as %j', (raw, shown) => expect(withoutStartMarker(raw)).toBe(shown));
});

describe('inserted paragraphs', () => {
  it.each([
    ['Un.\n\n\nDeux.\r\n  Trois.  ', ['Un.', 'Deux.', 'Trois.']],
    ['\n \n', []],
  ])('%j', (text, parts) => expect(insertedParagraphs(text)).toEqual(parts));
});

describe('chapter HTML as text', () => {
  it.each([
    ['<p>Un</p><p>Deux<br>trois</p>', 'Un\nDeux\ntrois'],
    ['<h2 class="x">Titre</h2><div><strong>gras</strong>  et   <em>fin</em></div>', 'Titre\ngras et fin'],
    ['<p>  </p><p>A</p>', 'A'],
    ['<span>a</span> &amp; <b>b</b>', 'a &amp; b'],
  ])('%j', (html, text) => expect(htmlToText(html)).toBe(text));
});

describe('advanced prompt counter', () => {
  it.each([
    [0, 'normal'],
    [449, 'normal'],
    [450, 'warning'],
    [599, 'warning'],
    [600, 'error'],
    [900, 'error'],
  ])('%i characters: %s', (n, tone) => expect(counterTone(n)).toBe(tone));
});

describe('tag suggestions', () => {
  const all = ['Élise', 'Éloi', 'Marcel', 'Élodie', 'Éléonore'].map((label, i) => ({ label, value: `t${i}` }));
  it.each([
    ['él', [], ['Élise', 'Éloi', 'Élodie']],
    ['ÉL', [{ label: 'Élise', value: 't0' }], ['Éloi', 'Élodie', 'Éléonore']],
    ['cel', [], ['Marcel']],
    ['  ', [], []],
  ])('%j', (typed, chosen, labels) => expect(tagSuggestions(all, chosen, typed).map((t) => t.label)).toEqual(labels));
});

describe('encyclopedia extract', () => {
  it('headings by their equal signs, other non-blank lines as paragraphs', () => {
    expect(articleBlocks('Intro\n\n== Histoire ==\n===Origines===\n= Pas un titre =\n=====Trop=====\n==== Détail ====\nFin')).toEqual([
      { kind: 'paragraph', text: 'Intro' },
      { kind: 'heading', level: 2, text: 'Histoire' },
      { kind: 'heading', level: 3, text: 'Origines' },
      { kind: 'paragraph', text: '= Pas un titre =' },
      { kind: 'paragraph', text: '=====Trop=====' },
      { kind: 'heading', level: 4, text: 'Détail' },
      { kind: 'paragraph', text: 'Fin' },
    ]);
  });
});

describe('reference layout', () => {
  it('consecutive definitions of one part of speech share a heading', () => {
    const groups = groupDefinitions([
      { pos: 'nom', definition: 'a' },
      { pos: 'nom', definition: 'b' },
      { pos: 'verbe', definition: 'c' },
      { pos: 'nom', definition: 'd' },
    ]);
    expect(groups.map((g) => [g.pos, g.items.map((i) => i.definition)])).toEqual([
      ['nom', ['a', 'b']],
      ['verbe', ['c']],
      ['nom', ['d']],
    ]);
  });

  it('a tense\'s persons read je, nous, tu, vous, il, ils; missing ones left out', () => {
    expect(
      personCells({ thirdPersonPlural: 'vont', firstPersonSingular: 'vais', secondPersonSingular: 'vas', firstPersonPlural: 'allons', secondPersonPlural: '' }),
    ).toEqual([
      { person: 'je', form: 'vais' },
      { person: 'nous', form: 'allons' },
      { person: 'tu', form: 'vas' },
      { person: 'ils', form: 'vont' },
    ]);
  });

  it.each([
    ['je vais', 'je', true],
    ["j'irai", 'je', true],
    ["que j'aille", 'je', true],
    ["qu'il aille", 'il', true],
    ['elle va', 'il', true],
    ['que nous allions', 'nous', true],
    ['vais', 'je', false],
    ['allons', 'nous', false],
    ['ils vont', 'il', false],
    ['', 'tu', false],
  ] as const)('the form %j carries the subject of %s: %s', (form, person, has) => {
    expect(formHasSubject(form, person)).toBe(has);
  });
});
