// The chapter editor's stand-in: the current chapter's text, read-only, until the editor exists.
import { useCurrentChapter } from '../app/bookContext';

/** Plain text of a stored chapter document (ProseMirror-style JSON), one line per block. */
function plainText(content: string): string[] {
  let doc: unknown;
  try {
    doc = JSON.parse(content);
  } catch {
    return content ? [content] : [];
  }
  const lines: string[] = [];
  const text = (node: unknown): string => {
    if (!node || typeof node !== 'object') return '';
    const n = node as { text?: string; content?: unknown[] };
    return (n.text ?? '') + (n.content ?? []).map(text).join('');
  };
  const blocks = (doc as { content?: unknown[] } | null)?.content ?? [];
  for (const block of blocks) lines.push(text(block));
  return lines;
}

export function ChapterEditor() {
  const { chapter } = useCurrentChapter();
  if (!chapter) return null;
  const lines = plainText(chapter.chapterContent.content);
  return (
    <article id="chapter-editor" data-chapter-id={chapter.chapterId} className="mx-auto flex w-full max-w-3xl flex-col gap-3 p-10 font-serif text-lg">
      <h1 className="font-display text-3xl">{chapter.title}</h1>
      {lines.map((line, i) => (
        <p key={i}>{line}</p>
      ))}
    </article>
  );
}
