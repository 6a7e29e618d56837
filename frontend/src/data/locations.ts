// The location calls of the panels (sections, elements, sub-elements), on the data-path rule of
// the open book. None of them is mirrored: the local copy follows at the next synchronisation.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { LocationListResult, LocationProps } from '../api/commands';
import { isFailure, useBookOp, useServiceApi } from './path';

export function useLocationData() {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      getLocations: (bookId: string): Promise<LocationListResult> =>
        run({ local: () => commands.getAllLocations(bookId), service: () => api('GET location/all', { bookid: bookId }) }),

      addSection: (bookId: string, locationName: string, seriesLocationId?: string): Promise<string> =>
        run({
          local: () => commands.addLocationSection(locationName, bookId, undefined, seriesLocationId),
          service: () =>
            api('POST location/section/add', seriesLocationId ? { bookId, locationName, seriesLocationId } : { bookId, locationName }),
        }),

      addElement: (bookId: string, locationId: string, elementName: string): Promise<string> =>
        run({
          local: () => commands.addLocationElement(locationId, elementName),
          service: () => api('POST location/element/add', { bookId, locationId, elementName }),
        }),

      addSubElement: (elementId: string, subElementName: string): Promise<string> =>
        run({
          local: () => commands.addLocationSubElement(elementId, subElementName),
          service: () => api('POST location/sub-element/add', { elementId, subElementName }),
        }),

      /** Every section at once; the answer's `success` decides. */
      updateLocations: async (locations: LocationProps[]): Promise<boolean> => {
        const answer = await run({
          local: () => commands.updateLocations(locations),
          service: () => api('POST location/update', { locations }),
        });
        return !isFailure(answer);
      },

      /** Stores the series link on a section after its export (always through the service). */
      linkSection: (sectionId: string, sectionName: string, seriesLocationId: string): Promise<boolean> =>
        api('POST location/section/update', { sectionId, sectionName, seriesLocationId }),

      deleteSection: (locationId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteLocationSection(locationId, bookId, deletedAt),
          service: () => api('DELETE location/delete', { locationId }),
        });
      },
      deleteElement: (elementId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteLocationElement(elementId, bookId, deletedAt),
          service: () => api('DELETE location/element/delete', { elementId }),
        });
      },
      deleteSubElement: (subElementId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteLocationSubElement(subElementId, bookId, deletedAt),
          service: () => api('DELETE location/sub-element/delete', { subElementId }),
        });
      },
    }),
    [run, api],
  );
}
