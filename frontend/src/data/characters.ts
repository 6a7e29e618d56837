// The character calls of the panels, on the data-path rule of the open book.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { CharacterAttributeGroup, CharacterListResponse, CharacterPropsPost } from '../api/commands';
import { useBookOp, useServiceApi } from './path';

export function useCharacterData() {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      getCharacters: (bookId: string): Promise<CharacterListResponse> =>
        run({
          local: () => commands.getCharacterList(bookId) as Promise<CharacterListResponse>,
          service: () => api('GET character/list', { bookid: bookId }),
        }),

      getAttributes: (characterId: string): Promise<CharacterAttributeGroup[]> =>
        run({
          local: () => commands.getCharacterAttributes(characterId),
          service: () => api('GET character/attribute', { characterId }),
        }),

      createCharacter: (character: CharacterPropsPost, bookId: string): Promise<string> =>
        run({
          local: () => commands.createCharacter(character, bookId),
          service: () => api('POST character/add', { bookId, character }),
        }),

      updateCharacter: (character: CharacterPropsPost): Promise<boolean> =>
        run({ local: () => commands.updateCharacter(character), service: () => api('POST character/update', { character }) }),

      /** Stores the series link after an export (always through the service). */
      linkCharacter: (character: CharacterPropsPost): Promise<boolean> => api('POST character/update', { character }),

      deleteCharacter: (characterId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteCharacter(characterId, bookId, deletedAt),
          service: () => api('DELETE character/delete', { characterId }),
        });
      },

      addAttribute: (characterId: string, type: string, name: string): Promise<string> =>
        run({
          local: () => commands.addCharacterAttribute(characterId, type, name),
          service: () => api('POST character/attribute/add', { characterId, type, name }),
        }),

      deleteAttribute: (attributeId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteCharacterAttribute(attributeId, bookId, deletedAt),
          service: () => api('DELETE character/attribute/delete', { attributeId }),
        });
      },
    }),
    [run, api],
  );
}
