// The character calls of the panels, on the data-path rule of the open book. Online, for a book
// also kept here, the rows changed are read back from the service into the local copy.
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
          // The form's entries became attributes of their own ids on the service.
          readBack: async (id) => ({
            characters: [id],
            characterAttributes: (await api('GET character/attribute', { characterId: id })).flatMap((g) => g.values.map((v) => v.id)),
          }),
        }),

      updateCharacter: (character: CharacterPropsPost): Promise<boolean> =>
        run({
          local: () => commands.updateCharacter(character),
          service: () => api('POST character/update', { character }),
          readBack: () => ({ characters: character.id ? [character.id] : [] }),
        }),

      /** Stores the series link after an export (always through the service). */
      linkCharacter: (character: CharacterPropsPost): Promise<boolean> => api('POST character/update', { character }),

      deleteCharacter: (characterId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteCharacter(characterId, bookId, deletedAt),
          service: () => api('DELETE character/delete', { characterId }),
          mirror: { channel: 'delete_character', data: { characterId, bookId, deletedAt } },
        });
      },

      addAttribute: (characterId: string, type: string, name: string): Promise<string> =>
        run({
          local: () => commands.addCharacterAttribute(characterId, type, name),
          service: () => api('POST character/attribute/add', { characterId, type, name }),
          readBack: (id) => ({ characterAttributes: [id] }),
        }),

      deleteAttribute: (attributeId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteCharacterAttribute(attributeId, bookId, deletedAt),
          service: () => api('DELETE character/attribute/delete', { attributeId }),
          mirror: { channel: 'delete_character_attribute', data: { attributeId, bookId, deletedAt } },
        });
      },
    }),
    [run, api],
  );
}
