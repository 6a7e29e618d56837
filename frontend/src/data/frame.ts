// The frame's own service calls: terms, release notes, tours, feedback. None has a local path.
import { useMemo } from 'react';
import { buildApiUrl, readApiResponse } from '../api/client';
import type { Changelog } from '../api/service/types';
import { shellFetch } from '../api/shell';
import { currentLang } from '../i18n';
import { serviceOnly, useServiceApi } from './path';

export const kChangelogProduct = 'pennox-desktop';

/** The latest release notes; asked without a token. */
export async function getLatestChangelog(): Promise<Changelog | null> {
  const url = await buildApiUrl('changelog/latest', { product: kChangelogProduct }, currentLang());
  return readApiResponse<Changelog | null>(await shellFetch(url, { method: 'GET' }));
}

export function useFrameData() {
  const api = useServiceApi();
  return useMemo(
    () => ({
      /** Accepts the current terms version; answers the service's answer. */
      acceptTerms: () =>
        serviceOnly(async () => {
          const { version } = await api('GET user/terms/version', {});
          return api('POST user/terms/accept', { version });
        }),
      logTour: (plateforme: string, tour: string) => serviceOnly(() => api('POST logs/tour', { plateforme, tour })),
      sendFeedback: (subject: string, message: string) => serviceOnly(() => api('POST feedback', { subject, message })),
    }),
    [api],
  );
}
