// Appending generated text to the chapter in the shared editor: as paragraph nodes built from
// plain text, never parsed as HTML.
import { insertedParagraphs } from './text';

/** What an insertion needs of the shared (TipTap) editor. */
interface InsertingEditor {
  state: { doc: { textContent: string; content: { size: number } } };
  commands: { insertContentAt(at: number | { from: number; to: number }, content: unknown): boolean };
}

function isInserting(editor: unknown): editor is InsertingEditor {
  const e = editor as Partial<InsertingEditor> | null;
  return !!e && typeof e.commands?.insertContentAt === 'function' && typeof e.state?.doc?.content?.size === 'number';
}

/** The paragraph nodes of a generated text. */
export function paragraphNodes(text: string): { type: 'paragraph'; content: { type: 'text'; text: string }[] }[] {
  return insertedParagraphs(text).map((part) => ({ type: 'paragraph', content: [{ type: 'text', text: part }] }));
}

/**
 * Appends the text's paragraphs at the end of the chapter (after what it holds, or in place of an
 * empty chapter). Answers false when there is no editor to insert into or nothing to insert.
 */
export function appendToChapter(editor: unknown, text: string): boolean {
  const nodes = paragraphNodes(text);
  if (!isInserting(editor) || nodes.length === 0) return false;
  const size = editor.state.doc.content.size;
  if (editor.state.doc.textContent.trim() === '') return editor.commands.insertContentAt({ from: 0, to: size }, nodes);
  return editor.commands.insertContentAt(size, nodes);
}
