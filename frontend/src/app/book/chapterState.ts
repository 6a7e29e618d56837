// Turning a chapter record into the frame's current chapter.
import type { ChapterProps } from '../../api/commands';
import type { ChapterRead } from '../../data/chapters';
import type { CurrentChapter } from '../../shared/bookContext';

/** The version a chapter opens in when nothing says otherwise: the draft. */
export const kDefaultVersion = 2;

/** The read's `unsaved` text, when there is one, goes along with its version. */
export function currentChapterFrom(props: ChapterRead, version = kDefaultVersion): CurrentChapter {
  return {
    chapterId: props.chapterId,
    title: props.title ?? '',
    chapterOrder: props.chapterOrder,
    chapterContent: props.chapterContent ?? { version, content: '', wordsCount: 0 },
  };
}

/** A chapter record worth opening (services may answer null, "" or an empty object). */
export function isChapter(value: unknown): value is ChapterProps {
  return Boolean(value && typeof value === 'object' && (value as ChapterProps).chapterId);
}
