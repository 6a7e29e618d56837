// The character calls of the panels, on the data-path rule of the open book. Online, for a book
// also kept here, the rows changed are read back from the service into the local copy.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import { callCommand } from '../api/callCommand';
import * as commands from '../api/commands';
import type { CharacterAttributeGroup, CharacterListResponse, CharacterPropsPost } from '../api/commands';
import { characterOps } from './editOps';
import { useBookOp, useServiceApi } from './path';
import { useTellCopies } from '../sync/SyncContext';

// Each character as the panel last read or saved it: what a change is made on.
const readAs = new Map<string, Record<string, unknown>>();
const scalars = (row: object) => Object.fromEntries(Object.entries(row).filter(([, v]) => v === null || typeof v !== 'object'));

export function useCharacterData() {
  const run = useBookOp();
  const api = useServiceApi();
  const tell = useTellCopies();
  return useMemo(() => {
    const ops = characterOps({ api, invoke: callCommand, tell });
    return {
      getCharacters: (bookId: string): Promise<CharacterListResponse> =>
        run({
          local: () => commands.getCharacterList(bookId) as Promise<CharacterListResponse>,
          service: () => api('GET character/list', { bookid: bookId }),
        }).then((list) => {
          for (const c of list?.characters ?? []) if (c?.id) readAs.set(c.id, scalars(c));
          return list;
        }),

      getAttributes: (characterId: string): Promise<CharacterAttributeGroup[]> =>
        run({
          local: () => commands.getCharacterAttributes(characterId),
          service: () => api('GET character/attribute', { characterId }),
        }),

      createCharacter: (character: CharacterPropsPost, bookId: string): Promise<string> => run(ops.create(character, bookId)),

      updateCharacter: (character: CharacterPropsPost): Promise<boolean> =>
        run(ops.update(character, character.id ? readAs.get(character.id) : undefined)).then((done) => {
          // What the panel shows now: the next change is made on it.
          if (done && character.id) readAs.set(character.id, { ...readAs.get(character.id), ...scalars(character) });
          return done;
        }),

      /** Stores the series link after an export (always through the service). */
      linkCharacter: (character: CharacterPropsPost): Promise<boolean> => api('POST character/update', { character }),

      deleteCharacter: (characterId: string, bookId: string): Promise<boolean> => run(ops.remove(characterId, bookId, nowSeconds())),

      addAttribute: (characterId: string, type: string, name: string): Promise<string> => run(ops.addAttribute(characterId, type, name)),

      deleteAttribute: (attributeId: string, bookId: string): Promise<boolean> => run(ops.removeAttribute(attributeId, bookId, nowSeconds())),
    };
  }, [run, api, tell]);
}
