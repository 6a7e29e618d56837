// The location calls of the panels (sections, elements, sub-elements), on the data-path rule of
// the open book. Online, for a book also kept here, the rows changed are read back from the
// service into the local copy, and deletions go through the local commands.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { LocationListResult, LocationProps } from '../api/commands';
import { isFailure, useBookOp, useServiceApi } from './path';

/** The rows a save of every section rewrites: the sections, their elements and sub-elements. */
export function locationRows(locations: LocationProps[]) {
  const elements = locations.flatMap((l) => l.elements ?? []);
  return {
    locations: locations.map((l) => l.id),
    locationElements: elements.map((e) => e.id),
    locationSubElements: elements.flatMap((e) => (e.subElements ?? []).map((s) => s.id)),
  };
}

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
          readBack: (id) => ({ locations: [id] }),
        }),

      addElement: (bookId: string, locationId: string, elementName: string): Promise<string> =>
        run({
          local: () => commands.addLocationElement(locationId, elementName),
          service: () => api('POST location/element/add', { bookId, locationId, elementName }),
          readBack: (id) => ({ locationElements: [id] }),
        }),

      addSubElement: (elementId: string, subElementName: string): Promise<string> =>
        run({
          local: () => commands.addLocationSubElement(elementId, subElementName),
          service: () => api('POST location/sub-element/add', { elementId, subElementName }),
          readBack: (id) => ({ locationSubElements: [id] }),
        }),

      /** Every section at once; the answer's `success` decides. */
      updateLocations: async (locations: LocationProps[]): Promise<boolean> => {
        const answer = await run({
          local: () => commands.updateLocations(locations),
          service: () => api('POST location/update', { locations }),
          readBack: () => locationRows(locations),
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
          mirror: { channel: 'delete_location_section', data: { locationId, bookId, deletedAt } },
        });
      },
      deleteElement: (elementId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteLocationElement(elementId, bookId, deletedAt),
          service: () => api('DELETE location/element/delete', { elementId }),
          mirror: { channel: 'delete_location_element', data: { elementId, bookId, deletedAt } },
        });
      },
      deleteSubElement: (subElementId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.deleteLocationSubElement(subElementId, bookId, deletedAt),
          service: () => api('DELETE location/sub-element/delete', { subElementId }),
          mirror: { channel: 'delete_location_sub_element', data: { subElementId, bookId, deletedAt } },
        });
      },
    }),
    [run, api],
  );
}
