// The manual switch back to online: the browser's flag read afresh, then the writing service
// asked with the stored token. Start-up's fallback to the PIN marks the network down, and a
// machine whose network never dropped sends no "online" event, so only this brings it back.
import { getToken } from '../api/commands';
import { ApiError } from '../api/client';
import { callApi } from '../api/endpoints';
import type { ServiceUser } from '../api/service/types';
import { currentLang } from '../i18n';

export type Reconnect =
  | { kind: 'online'; token: string; user: ServiceUser }
  | { kind: 'sign-in' } // the service answers, but no stored token is accepted
  | { kind: 'no-network' }
  | { kind: 'no-service' }
  | { kind: 'refused'; message: string };

export async function reconnect(sessionToken: string): Promise<Reconnect> {
  if (globalThis.navigator?.onLine === false) return { kind: 'no-network' };
  const token = sessionToken || (await getToken().catch(() => null)) || '';
  try {
    const user = await callApi('GET user/infos', {}, { token, lang: currentLang() });
    if (!token || !user || typeof user !== 'object') return { kind: 'sign-in' };
    return { kind: 'online', token, user };
  } catch (error) {
    // No answer at all is a transport failure; an answer of the service is an ApiError.
    if (!(error instanceof ApiError)) return { kind: 'no-service' };
    if (error.statusCode === 401 || error.statusCode === 403) return { kind: 'sign-in' };
    return { kind: 'refused', message: error.message };
  }
}
