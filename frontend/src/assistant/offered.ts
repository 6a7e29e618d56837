// Whether the assistant's generating features are offered for the open book: online, for a book
// not kept only on this machine, with the book's assistant switch on.
import { useCurrentBook } from '../shared/bookContext';
import { useOfflineMode } from '../session/OfflineMode';

export function assistantOffered(offline: boolean, book: { localBook: boolean; lumoraEnabled?: boolean } | null): boolean {
  return !offline && book !== null && !book.localBook && book.lumoraEnabled !== false;
}

export function useAssistantOffered(): boolean {
  const { book } = useCurrentBook();
  const { offlineMode } = useOfflineMode();
  return assistantOffered(offlineMode.isOffline, book);
}
