// The world calls of the panels, on the data-path rule of the open book; element additions and
// removals are mirrored for a book kept on both sides, the addition with the service's id; the
// worlds added or changed online are read back from the service.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { WorldListResult, WorldProps } from '../api/commands';
import { useBookOp, useServiceApi } from './path';

/** The rows a world's save rewrites: the world and the elements of each of its lists. */
export function worldRows(world: WorldProps) {
  const elements = Object.values(world).flatMap((v) => (Array.isArray(v) ? (v as { id?: unknown }[]) : []));
  return { worlds: [world.id], worldElements: elements.flatMap((e) => (typeof e?.id === 'string' ? [e.id] : [])) };
}

export function useWorldData() {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      getWorlds: (bookId: string): Promise<WorldListResult> =>
        run({ local: () => commands.getWorlds(bookId), service: () => api('GET book/worlds', { bookid: bookId }) }),

      addWorld: (bookId: string, worldName: string, seriesWorldId?: string): Promise<string> =>
        run({
          local: () => commands.addWorld(bookId, worldName, undefined, seriesWorldId),
          service: () => api('POST book/world/add', seriesWorldId ? { worldName, bookId, seriesWorldId } : { worldName, bookId }),
          readBack: (id) => ({ worlds: [id] }),
        }),

      updateWorld: (world: WorldProps, bookId: string): Promise<boolean> =>
        run({
          local: () => commands.updateWorld(world),
          service: () => api('PATCH book/world/update', { world, bookId }),
          readBack: () => worldRows(world),
        }),

      /** Stores the series link on a world after its export (always through the service). */
      linkWorld: (world: WorldProps): Promise<boolean> => api('POST book/world/update', { world }),

      addWorldElement: (worldId: string, elementType: string, elementName: string): Promise<string> =>
        run({
          local: () => commands.addWorldElement(worldId, elementName, elementType),
          service: () => api('POST book/world/element/add', { elementType, worldId, elementName }),
          mirror: { channel: 'add_world_element', data: (id: string) => ({ worldId, id, elementType, elementName }) },
        }),

      removeWorldElement: (elementId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.removeWorldElement(elementId, bookId, deletedAt),
          service: () => api('DELETE book/world/element/delete', { elementId }),
          mirror: { channel: 'remove_world_element', data: { elementId, bookId, deletedAt } },
        });
      },
    }),
    [run, api],
  );
}
