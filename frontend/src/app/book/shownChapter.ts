// Which chapter the list and the footer name while a chapter route is shown.
import { useMatch } from 'react-router';
import { useAskedChapter, useCurrentChapter } from '../../shared/bookContext';

/**
 * The chapter the route names, with its title: the current chapter's, or while that one is still
 * (or could not be) read, the title it was moved to by. Off a chapter route, the current chapter.
 */
export function useShownChapter(): { chapterId: string; title: string } {
  const match = useMatch('/book/:bookId/chapter/:chapterId');
  const { chapter } = useCurrentChapter();
  const { asked } = useAskedChapter();
  const chapterId = match?.params.chapterId ?? chapter?.chapterId ?? '';
  if (chapter?.chapterId === chapterId) return { chapterId, title: chapter.title };
  return { chapterId, title: asked?.chapterId === chapterId ? asked.title : '' };
}
