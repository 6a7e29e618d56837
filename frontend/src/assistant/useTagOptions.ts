// The open book's tags for the pickers, loaded once per book.
import { useEffect, useState } from 'react';
import { useBookTagsCall } from '../data/assistant';
import { kNoTags, type BookTagLists } from './ui';

export function useTagOptions(bookId: string | null, onError: (message: string) => void): BookTagLists {
  const load = useBookTagsCall();
  const [tags, setTags] = useState<BookTagLists>(kNoTags);
  useEffect(() => {
    if (!bookId) return;
    let live = true;
    load(bookId)
      .then((t) => live && setTags({ ...kNoTags, ...(t ?? {}) }))
      .catch((e) => live && onError(e instanceof Error ? e.message : ''));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bookId, load]);
  return tags;
}
