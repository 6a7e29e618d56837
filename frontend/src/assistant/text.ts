// Text rules of the assistant screens: what a preview shows, what an insertion adds, how a
// chapter's HTML becomes the plain text the service reads, and how reference answers are laid out.
// Everything here is plain text in, plain data out: nothing is ever handed to the page as HTML.

/** The preview's text: a leading start marker ("starting", up to three dots, blanks) dropped. */
export function withoutStartMarker(text: string): string {
  return text.replace(/^starting\.{0,3}\s*/, '');
}

/**
 * The paragraphs an insertion appends: the text split on runs of line breaks, each part trimmed,
 * empty parts dropped.
 */
export function insertedParagraphs(text: string): string[] {
  return text
    .split(/(?:\r?\n)+/)
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

/**
 * A chapter's HTML reduced to text: line breaks for "br" and for opening and closing p, h1-h6 and
 * div tags, other tags removed, runs of line breaks collapsed, then every white-space character
 * that follows another one removed and the ends trimmed.
 */
export function htmlToText(html: string): string {
  return html
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<\/?(?:p|h[1-6]|div)(?:\s[^>]*)?>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/\n+/g, '\n')
    .replace(/(\s)\s+/g, '$1')
    .trim();
}

/** The advanced prompt's counter colour against its 600-character guide (text is never cut). */
export const kPromptGuide = 600;
export function counterTone(length: number, guide = kPromptGuide): 'normal' | 'warning' | 'error' {
  if (length >= guide) return 'error';
  if (length >= guide * 0.75) return 'warning';
  return 'normal';
}

export interface TagOption {
  label: string;
  value: string;
}

/** At most three suggestions whose label holds the typed text (any case) and not chosen yet. */
export function tagSuggestions(options: TagOption[], chosen: TagOption[], typed: string): TagOption[] {
  const needle = typed.trim().toLowerCase();
  if (!needle) return [];
  const taken = new Set(chosen.map((t) => t.value));
  return options.filter((o) => !taken.has(o.value) && o.label.toLowerCase().includes(needle)).slice(0, 3);
}

/** An encyclopedia extract in the wiki heading notation, line by line. */
export type ArticleBlock = { kind: 'heading'; level: number; text: string } | { kind: 'paragraph'; text: string };

export function articleBlocks(extract: string): ArticleBlock[] {
  const blocks: ArticleBlock[] = [];
  for (const line of extract.split(/\r?\n/)) {
    const heading = /^(={2,4})\s*(.*?)\s*\1$/.exec(line.trim());
    if (heading && heading[2] !== '' && !heading[2].startsWith('=') && !heading[2].endsWith('=')) {
      blocks.push({ kind: 'heading', level: heading[1].length, text: heading[2] });
    } else if (line.trim() !== '') {
      blocks.push({ kind: 'paragraph', text: line.trim() });
    }
  }
  return blocks;
}

export interface Definition {
  definitionId?: string | number;
  pos?: string;
  definition: string;
}

/** Consecutive definitions with the same part of speech under one heading, in order. */
export function groupDefinitions(definitions: Definition[]): { pos: string; items: Definition[] }[] {
  const groups: { pos: string; items: Definition[] }[] = [];
  for (const d of definitions) {
    const pos = d.pos ?? '';
    const last = groups[groups.length - 1];
    if (last && last.pos === pos) last.items.push(d);
    else groups.push({ pos, items: [d] });
  }
  return groups;
}

/** The persons of a conjugated tense, in the grid's reading order je, nous, tu, vous, il, ils. */
export const kGridPersons = [
  ['firstPersonSingular', 'je'],
  ['firstPersonPlural', 'nous'],
  ['secondPersonSingular', 'tu'],
  ['secondPersonPlural', 'vous'],
  ['thirdPersonSingular', 'il'],
  ['thirdPersonPlural', 'ils'],
] as const;

export type PersonKey = (typeof kGridPersons)[number][1];

/** The grid cells of a persons object, missing or empty persons left out. */
export function personCells(tense: Record<string, unknown>): { person: PersonKey; form: string }[] {
  const cells: { person: PersonKey; form: string }[] = [];
  for (const [key, person] of kGridPersons) {
    const form = tense[key];
    if (typeof form === 'string' && form !== '') cells.push({ person, form });
  }
  return cells;
}

/** The conjugation tool's seven tenses, in order, after the infinitive. */
export const kToolTenses = [
  'indicatifPresent',
  'indicatifImparfait',
  'indicatifPasseSimple',
  'indicatifFutur',
  'conditionnelPresent',
  'subjonctifPresent',
  'subjonctifImparfait',
] as const;

/** The tool's persons in the order it shows them, with the labels' keys. */
export const kToolPersons = [
  ['premiereSingulier', 'je'],
  ['premierePluriel', 'nous'],
  ['deuxiemeSingulier', 'tu'],
  ['deuxiemePluriel', 'vous'],
  ['troisiemeSingulier', 'il'],
  ['troisiemePluriel', 'ils'],
] as const;

/**
 * Whether a conjugated form already carries its subject ("je vais", "que j'aille", "qu'il aille"):
 * its person's label would then be read twice.
 */
export function formHasSubject(form: string, person: PersonKey): boolean {
  const rest = form.trim().toLowerCase().replace(/^que\s+|^qu['’]/, '');
  const subjects: Record<PersonKey, RegExp> = {
    je: /^(je\s|j['’])/,
    tu: /^tu\s/,
    il: /^(il|elle|on)\s/,
    nous: /^nous\s/,
    vous: /^vous\s/,
    ils: /^(ils|elles)\s/,
  };
  return subjects[person].test(rest);
}

/** Words of a text as the footer counts them (apostrophes and hyphens separate words). */
export function wordCount(text: string): number {
  return text
    .replace(/['-]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .split(' ')
    .filter((w) => w !== '').length;
}

/** The two-digit local hours and minutes a new chat message is stamped with. */
export function clockTime(date: Date): string {
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
}

/** A message's time as shown: Unix seconds from the service become local hours and minutes. */
export function shownTime(date: string): string {
  return /^\d{9,}$/.test(date) ? clockTime(new Date(Number(date) * 1000)) : date;
}

interface DocNode {
  type?: string;
  text?: string;
  content?: DocNode[];
}

/**
 * A chapter document as the text its HTML reduces to (see htmlToText): each block a line, a hard
 * break a line break, white space collapsed. The stored form is a JSON text or the tree itself.
 */
export function documentToText(document: unknown): string {
  let tree: unknown = document;
  if (typeof document === 'string') {
    if (document.trim() === '') return '';
    try {
      tree = JSON.parse(document);
    } catch {
      return '';
    }
  }
  let out = '';
  const walk = (node: DocNode) => {
    if (node.type === 'text') out += node.text ?? '';
    else if (node.type === 'hardBreak') out += '\n';
    else {
      const block = node.type === 'paragraph' || node.type === 'heading';
      if (block) out += '\n';
      for (const child of node.content ?? []) walk(child);
      if (block) out += '\n';
    }
  };
  if (tree && typeof tree === 'object') walk(tree as DocNode);
  return out.replace(/\n+/g, '\n').replace(/(\s)\s+/g, '$1').trim();
}

/** A story's paragraphs: split on blank lines, each trimmed, empty ones dropped. */
export function storyParagraphs(text: string): string[] {
  return text
    .split(/\r?\n[ \t]*\r?\n/)
    .map((p) => p.trim())
    .filter((p) => p !== '');
}
