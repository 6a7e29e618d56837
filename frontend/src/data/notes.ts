// The note calls of the panels, on the data-path rule of the open book. A note belongs to the book
// or to its series (`ownerType` "book" or "series", `ownerId`). Online, for a book also kept here,
// the note is read back from the service into the local copy (a series note by its id as well).
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import { callCommand } from '../api/callCommand';
import * as commands from '../api/commands';
import type { NoteDetail, NoteListResult } from '../api/commands';
import { noteOps, type NoteFields, type NoteOwner } from './editOps';
import { useBookOp, useServiceApi } from './path';
import { useTellCopies } from '../sync/SyncContext';

export type { NoteFields, NoteOwner } from './editOps';

// Each note as the panel last read or saved it: what a change is typed on.
const readAs = new Map<string, { title: string; content: string }>();

export function useNoteData() {
  const run = useBookOp();
  const api = useServiceApi();
  const tell = useTellCopies();
  return useMemo(() => {
    const ops = noteOps({ api, invoke: callCommand, tell });
    return {
      getNotes: (bookId: string, seriesId: string | null): Promise<NoteListResult> =>
        run({
          local: () => commands.getNoteList(bookId, seriesId),
          service: () => api('GET note/list', seriesId ? { bookid: bookId, seriesid: seriesId } : { bookid: bookId }),
        }),

      /** `shown`: the panel shows what it reads (else it says so, `noteShown`, once it does). */
      getNote: (noteId: string, shown = true): Promise<NoteDetail> =>
        run({ local: () => commands.getNoteDetail(noteId), service: () => api('GET note/detail', { noteid: noteId }) }).then((n) => {
          if (shown && n && typeof n === 'object') readAs.set(noteId, { title: n.title ?? '', content: n.content ?? '' });
          return n;
        }),

      /** The panel shows `note`: a change is typed on it. */
      noteShown: (noteId: string, note: { title: string; content: string }) => void readAs.set(noteId, { title: note.title, content: note.content }),

      createNote: (ownerType: NoteOwner, ownerId: string, note: NoteFields): Promise<string> => run(ops.create(ownerType, ownerId, note)),

      updateNote: (id: string, note: NoteFields): Promise<boolean> =>
        run(ops.update(id, note, readAs.get(id))).then((a) => {
          if (a === false || a === null || a === undefined) return false;
          // What the panel shows now: the next change is typed on it.
          readAs.set(id, { title: note.title, content: note.content });
          return true;
        }),

      moveNote: (noteId: string, ownerType: NoteOwner, ownerId: string): Promise<boolean> => run(ops.move(noteId, ownerType, ownerId)),

      deleteNote: (noteId: string, bookId: string): Promise<boolean> => run(ops.remove(noteId, bookId, nowSeconds(), readAs.get(noteId))),
    };
  }, [run, api, tell]);
}
