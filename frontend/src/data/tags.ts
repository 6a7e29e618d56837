// The spell and note tag calls, on the data-path rule of the open book. Both kinds answer the
// same shape to the tag picker and the tag manager.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { NoteTagItem, SpellTagItem } from '../api/commands';
import type { NoteOwner } from './notes';
import { useBookOp, useServiceApi } from './path';

export type TagItem = SpellTagItem | NoteTagItem;

/** What the tag picker and manager need, whatever the tags belong to. */
export interface TagOps {
  create: (name: string, color: string) => Promise<TagItem>;
  update: (tagId: string, name: string, color: string) => Promise<boolean>;
  remove: (tagId: string) => Promise<boolean>;
}

export function useSpellTagOps(bookId: string): TagOps {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      create: (name, color) =>
        run({ local: () => commands.createSpellTag(bookId, name, color), service: () => api('POST spell/tag/add', { bookId, name, color }) }),
      update: (tagId, name, color) =>
        run({ local: () => commands.updateSpellTag(tagId, name, color), service: () => api('PUT spell/tag/update', { tagId, name, color }) }),
      remove: (tagId) => {
        const deletedAt = nowSeconds();
        return run({ local: () => commands.deleteSpellTag(tagId, bookId, deletedAt), service: () => api('DELETE spell/tag/delete', { tagId, bookId }) });
      },
    }),
    [run, api, bookId],
  );
}

/** Note tags of one owner: new tags go to the same owner as a new note. */
export function useNoteTagOps(ownerType: NoteOwner, ownerId: string): TagOps {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      create: (name, color) =>
        run({
          local: () => commands.createNoteTag(ownerType, ownerId, name, color),
          service: () => api('POST note/tag/add', { ownerType, ownerId, name, color }),
        }),
      update: (tagId, name, color) =>
        run({ local: () => commands.updateNoteTag(tagId, name, color), service: () => api('PUT note/tag/update', { tagId, name, color }) }),
      remove: (tagId) => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteNoteTag(tagId, ownerType, ownerId, deletedAt),
          service: () => api('DELETE note/tag/delete', { tagId, ownerType, ownerId }),
        });
      },
    }),
    [run, api, ownerType, ownerId],
  );
}
