// The spell calls of the panels, on the data-path rule of the open book. The service takes the
// spell's fields flat, the command nested under `spell`.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { SpellData, SpellDetail, SpellListResult } from '../api/commands';
import { useBookOp, useServiceApi } from './path';

export function useSpellData() {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      getSpells: (bookId: string): Promise<SpellListResult> =>
        run({ local: () => commands.getSpellList(bookId), service: () => api('GET spell/list', { bookid: bookId }) }),

      getSpell: (spellId: string): Promise<SpellDetail> =>
        run({ local: () => commands.getSpellDetail(spellId), service: () => api('GET spell/detail', { spellid: spellId }) }),

      createSpell: (bookId: string, spell: SpellData): Promise<SpellDetail> =>
        run({
          local: () => commands.createSpell(bookId, spell),
          service: () => api('POST spell/add', { bookId, ...spell }),
          readBack: (made) => ({ spells: made?.id ? [made.id] : [] }),
        }),

      updateSpell: (spellId: string, spell: SpellData): Promise<boolean> =>
        run({
          local: () => commands.updateSpell(spellId, spell),
          service: () => api('PUT spell/update', { id: spellId, ...spell }),
          readBack: () => ({ spells: [spellId] }),
        }),

      /** Stores the series link after an export (always through the service). */
      linkSpell: (spellId: string, spell: SpellData): Promise<boolean> => api('PUT spell/update', { id: spellId, ...spell }),

      deleteSpell: (spellId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteSpell(spellId, bookId, deletedAt),
          service: () => api('DELETE spell/delete', { spellId }),
          mirror: { channel: 'delete_spell', data: { spellId, bookId, deletedAt } },
        });
      },
    }),
    [run, api],
  );
}
