// The providers a data-layer hook needs, signed in with a token, for tests that render a probe.
import { act, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { OfflineModeProvider } from '../session/OfflineMode';
import { SessionContext } from '../session/SessionContext';
import { MirrorQueueProvider } from '../sync/mirrorQueue';

export async function renderSignedIn(node: ReactNode, host: HTMLElement = document.createElement('div')) {
  const session = { isConnected: true, accessToken: 'tok', user: null };
  await act(async () =>
    createRoot(host).render(
      <OfflineModeProvider>
        <SessionContext.Provider value={{ session, setSession: () => {} }}>
          <MirrorQueueProvider invoke={async () => true}>{node}</MirrorQueueProvider>
        </SessionContext.Provider>
      </OfflineModeProvider>,
    ),
  );
  return host;
}
