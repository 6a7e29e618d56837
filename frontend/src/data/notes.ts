// The note calls of the panels, on the data-path rule of the open book. A note belongs to the book
// or to its series (`ownerType` "book" or "series", `ownerId`). Online, for a book also kept here,
// the note is read back from the service into the local copy (a series note by its id as well).
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { NoteDetail, NoteListResult } from '../api/commands';
import { useBookOp, useServiceApi } from './path';

export type NoteOwner = 'book' | 'series';

export interface NoteFields {
  title: string;
  content: string;
  tags: string[];
}

export function useNoteData() {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      getNotes: (bookId: string, seriesId: string | null): Promise<NoteListResult> =>
        run({
          local: () => commands.getNoteList(bookId, seriesId),
          service: () => api('GET note/list', seriesId ? { bookid: bookId, seriesid: seriesId } : { bookid: bookId }),
        }),

      getNote: (noteId: string): Promise<NoteDetail> =>
        run({ local: () => commands.getNoteDetail(noteId), service: () => api('GET note/detail', { noteid: noteId }) }),

      createNote: (ownerType: NoteOwner, ownerId: string, note: NoteFields): Promise<string> =>
        run({
          local: () => commands.createNote(ownerType, ownerId, note.title, note.content, note.tags),
          service: () => api('POST note/add', { ownerType, ownerId, ...note }),
          readBack: (id) => ({ notes: [id] }),
        }),

      updateNote: (id: string, note: NoteFields): Promise<boolean> =>
        run({
          local: () => commands.updateNote(id, note.title, note.content, note.tags),
          service: () => api('PUT note/update', { id, ...note }),
          readBack: () => ({ notes: [id] }),
        }),

      moveNote: (noteId: string, ownerType: NoteOwner, ownerId: string): Promise<boolean> =>
        run({
          local: () => commands.moveNote(noteId, ownerType, ownerId),
          service: () => api('PATCH note/move', { noteId, ownerType, ownerId }),
          readBack: () => ({ notes: [noteId] }),
        }),

      deleteNote: (noteId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteNote(noteId, bookId, deletedAt),
          service: () => api('DELETE note/delete', { noteId, bookId }),
          mirror: { channel: 'delete_note', data: { noteId, bookId, deletedAt } },
        });
      },
    }),
    [run, api],
  );
}
