// The corrector's bookkeeping, apart from the editor: which paragraphs to send, how an answer's
// lines map back to the document's paragraphs, and which answers still apply. Offsets are UTF-16
// units of a paragraph's text, which are also ProseMirror positions inside it.
import type { Node as PMNode } from '@tiptap/pm/model';
import type { CorrectorAnswer } from '../api/service/types';

export interface CorrectorError {
  /** 1-based number of the document paragraph (top-level textblock). */
  paragraphIndex: number;
  startIndex: number;
  endIndex: number;
  code: string;
  kind: 'grammar' | 'spelling';
  message: string;
  word?: string;
}

export interface DocParagraph {
  text: string;
  /** Position where the paragraph's content starts. */
  contentStart: number;
}

/**
 * The top-level textblocks (paragraphs, headings, code blocks directly under the document) with
 * their texts; text inside lists and quotes is not checked. A hard break reads as a line feed, so
 * that every character of the text is one position of the document.
 */
export function docParagraphs(doc: PMNode): DocParagraph[] {
  const out: DocParagraph[] = [];
  doc.forEach((node, offset) => {
    if (!node.isTextblock) return;
    let text = '';
    node.forEach((child) => {
      if (child.isText) text += child.text ?? '';
      else text += child.type.name === 'hardBreak' ? '\n' : '\uFFFC'.repeat(child.nodeSize);
    });
    out.push({ text, contentStart: offset + 1 });
  });
  return out;
}

/** 0-based indices to send: all of them when the count changed, else those whose text differs. */
export function changedParagraphs(previous: readonly string[], current: readonly string[]): number[] {
  const all = current.map((_, i) => i);
  if (previous.length !== current.length) return all;
  return all.filter((i) => previous[i] !== current[i]);
}

export interface CheckRequest {
  changed: number[];
  /** The changed texts joined with line feeds. */
  text: string;
  /** For each line of `text`: its document paragraph (1-based) and where the line starts in it. */
  lines: Array<{ paragraph: number; offset: number }>;
}

export function buildRequest(texts: readonly string[], changed: readonly number[]): CheckRequest {
  const lines: CheckRequest['lines'] = [];
  for (const p of changed) {
    let offset = 0;
    for (const line of texts[p].split('\n')) {
      lines.push({ paragraph: p + 1, offset });
      offset += line.length + 1;
    }
  }
  return { changed: [...changed], text: changed.map((p) => texts[p]).join('\n'), lines };
}

const kCodeOrder = ['O', 'G', 'P', 'S'];

/** What the corrector has filed, by paragraph, in the order the paragraphs were first filed. */
export class CorrectorCache {
  texts: string[] = [];
  private filed = new Map<number, CorrectorError[]>();

  /** Files an answer to `request`, made when the document's paragraph texts were `texts`. */
  file(request: CheckRequest, answer: CorrectorAnswer, texts: readonly string[]): void {
    if (texts.length !== this.texts.length) this.filed.clear();
    else for (const p of request.changed) if (this.filed.has(p + 1)) this.filed.set(p + 1, []);
    const take = (list: unknown, kind: CorrectorError['kind']) => {
      for (const raw of Array.isArray(list) ? list : []) {
        const e = raw as Partial<CorrectorError> & { paragraphIndex?: number };
        const line = typeof e.paragraphIndex === 'number' ? request.lines[e.paragraphIndex - 1] : undefined;
        if (!line || typeof e.startIndex !== 'number' || typeof e.endIndex !== 'number') continue;
        const error: CorrectorError = {
          paragraphIndex: line.paragraph,
          startIndex: e.startIndex + line.offset,
          endIndex: e.endIndex + line.offset,
          code: String(e.code ?? ''),
          kind,
          message: typeof e.message === 'string' ? e.message : '',
          ...(typeof e.word === 'string' ? { word: e.word } : {}),
        };
        const filed = this.filed.get(line.paragraph);
        if (filed) filed.push(error);
        else this.filed.set(line.paragraph, [error]);
      }
    };
    take(answer?.grammarErrors, 'grammar');
    take(answer?.spellingErrors, 'spelling');
    this.texts = [...texts];
  }

  errors(): CorrectorError[] {
    return [...this.filed.values()].flat();
  }
}

export interface ErrorRange {
  from: number;
  to: number;
  code: string;
}

/** Document ranges of the errors; empty ranges and ranges past the document are skipped. */
export function errorRanges(errors: readonly CorrectorError[], paragraphs: readonly DocParagraph[], docSize: number): ErrorRange[] {
  const out: ErrorRange[] = [];
  for (const e of errors) {
    const p = paragraphs[e.paragraphIndex - 1];
    if (!p) continue;
    const from = p.contentStart + e.startIndex;
    const to = p.contentStart + e.endIndex;
    if (from >= to || from < p.contentStart || to > docSize) continue;
    out.push({ from, to, code: e.code });
  }
  return out;
}

/** Ranges sorted by start and merged while one starts at or before the previous end. */
export function mergeRanges(ranges: readonly ErrorRange[]): Array<{ from: number; to: number; codes: string[] }> {
  const sorted = [...ranges].sort((a, b) => a.from - b.from || a.to - b.to);
  const merged: Array<{ from: number; to: number; codes: string[] }> = [];
  for (const r of sorted) {
    const last = merged[merged.length - 1];
    if (last && r.from <= last.to) {
      last.to = Math.max(last.to, r.to);
      if (!last.codes.includes(r.code)) last.codes.push(r.code);
    } else {
      merged.push({ from: r.from, to: r.to, codes: [r.code] });
    }
  }
  const rank = (c: string) => (kCodeOrder.includes(c) ? kCodeOrder.indexOf(c) : kCodeOrder.length);
  for (const m of merged) m.codes.sort((a, b) => rank(a) - rank(b));
  return merged;
}

/** A code as a class-name part: letters, digits, "-" and "_" only. */
export function codeClass(code: string): string {
  return code.replace(/[^A-Za-z0-9_-]/g, '');
}

export interface CorrectorSessionHooks {
  send: (text: string) => Promise<CorrectorAnswer>;
  /** The document's paragraph texts now (an answer for texts that changed meanwhile is dropped). */
  currentTexts: () => string[];
  onErrors: (errors: CorrectorError[]) => void;
  onFailure: (error: unknown) => void;
}

/**
 * One chapter version's checks: sends the changed paragraphs, applies only the answer to the
 * latest request, and only while the texts it was asked for are still the document's.
 */
export class CorrectorSession {
  private counter = 0;
  private cache = new CorrectorCache();
  private inFlight: string | null = null;

  constructor(private readonly hooks: CorrectorSessionHooks) {}

  /** Forgets the caches and any answer still on its way. */
  reset(): void {
    this.counter++;
    this.cache = new CorrectorCache();
    this.inFlight = null;
  }

  check(texts: string[]): void {
    const changed = changedParagraphs(this.cache.texts, texts);
    if (changed.length === 0) {
      this.cache.texts = [...texts];
      return;
    }
    const request = buildRequest(texts, changed);
    const key = JSON.stringify([texts.length, changed, request.text]);
    if (key === this.inFlight) return; // the same question is already asked
    const id = ++this.counter;
    if (request.text.trim() === '') {
      this.inFlight = null;
      this.cache.file(request, { grammarErrors: [], spellingErrors: [] }, texts);
      this.hooks.onErrors(this.cache.errors());
      return;
    }
    this.inFlight = key;
    this.hooks.send(request.text).then(
      (answer) => {
        if (id !== this.counter) return;
        this.inFlight = null;
        const now = this.hooks.currentTexts();
        if (now.length !== texts.length || changed.some((p) => now[p] !== texts[p])) return;
        this.cache.file(request, answer, texts);
        this.hooks.onErrors(this.cache.errors());
      },
      (error) => {
        if (id !== this.counter) return;
        this.inFlight = null;
        this.hooks.onFailure(error);
      },
    );
  }
}
