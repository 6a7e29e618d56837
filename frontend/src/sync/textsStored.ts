// The chapter texts stored here by something other than the editor's own call: a refresh or a
// download storing the service's records, the mirror queue landing an online save or a read-back.
// The window's engine and its mirror queue both run their commands through `callStoringTexts`, so
// an open chapter hears of every one of them (data/chapters.ts measures its drafts again).
import { callCommand, type CommandArgs } from '../api/callCommand';

export interface StoredText {
  chapterId: string;
  version: number;
}

const listeners = new Set<(texts: StoredText[]) => void>();

/** Calls `listener` with the chapter versions each time a command stored texts of them; answers the unsubscribe. */
export function onChapterTextsStored(listener: (texts: StoredText[]) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

type Row = { chapter_id?: unknown; version?: unknown };

/** The chapter versions the command `channel` stores a text of when given `data` (none for most). */
export function chapterTextsOf(channel: string, data: unknown): StoredText[] {
  if (!data || typeof data !== 'object') return [];
  if (channel === 'save_chapter_content') {
    const { chapterId, version } = data as { chapterId?: unknown; version?: unknown };
    return typeof chapterId === 'string' && Number.isInteger(version) ? [{ chapterId, version: version as number }] : [];
  }
  if (channel === 'sync_book_to_client' || channel === 'sync_save_book') {
    const rows = (data as { chapterContents?: unknown }).chapterContents;
    if (!Array.isArray(rows)) return [];
    return (rows as Row[]).flatMap((r) =>
      r && typeof r.chapter_id === 'string' && Number.isInteger(r.version) ? [{ chapterId: r.chapter_id, version: r.version as number }] : [],
    );
  }
  return [];
}

/**
 * Runs the command `channel` with `args`; once it resolved, the listeners hear of the chapter
 * texts it stored. Answers the command's answer.
 */
export function callStoringTexts(channel: string, args?: CommandArgs): Promise<unknown> {
  const run = callCommand(channel, args);
  void run.then(
    () => {
      if (listeners.size === 0) return;
      const texts = chapterTextsOf(channel, args?.data);
      if (texts.length) listeners.forEach((l) => l(texts));
    },
    () => {},
  );
  return run;
}
