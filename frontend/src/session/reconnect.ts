// The manual switch back to online: the browser's flag read afresh, then the writing service
// asked with the stored token. Start-up's fallback to the PIN marks the network down, and a
// machine whose network never dropped sends no "online" event, so only this brings it back.
import { getToken } from '../api/commands';
import { ApiError } from '../api/client';
import { serviceUnreachable, subscribeServiceReachability } from '../api/shell';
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

// ---- The service's return --------------------------------------------------------------------
// Once a request found the service out of reach (no answer, or something else answering in its
// place), the window asks it again by itself, sooner at first and then less often, until the
// service's own answer comes back; then those who wait (the refresh, an unsaved chapter) are told
// once. A writer never has to act for the window to notice the network is back.

/** The waits between two probes, in turn; the last one repeats. */
export const kProbeDelaysMs = [1000, 2000, 4000, 8000, 15000];

const backListeners = new Set<() => void>();
/** Told once each time the service answers again after having been out of reach. */
export function onServiceBack(listener: () => void): () => void {
  backListeners.add(listener);
  return () => backListeners.delete(listener);
}

/** Whether the service answered the probe itself (its answer or its own refusal), not a network in its place. */
async function serviceAnswers(): Promise<boolean> {
  try {
    await callApi('GET changelog/latest', { product: 'pennox-desktop' }, { lang: currentLang() });
    return true;
  } catch (error) {
    return error instanceof ApiError;
  }
}

let missing = false;
let probe: ReturnType<typeof setTimeout> | null = null;
let attempt = 0;
// A service that answers the probe but keeps failing the window's requests (one route behind a
// broken gateway) is not probed faster each time: the waits start again from the first only once
// it has stayed reached this long.
const kSettledMs = 60000;
let backAt = -Infinity;

function schedule(ms: number) {
  if (probe !== null) clearTimeout(probe);
  probe = setTimeout(() => void probeNow(), ms);
}

async function probeNow() {
  probe = null;
  if (!missing) return;
  if (await serviceAnswers()) {
    if (!missing) return;
    missing = false;
    backAt = Date.now();
    for (const listener of [...backListeners]) listener();
    return;
  }
  attempt = Math.min(attempt + 1, kProbeDelaysMs.length - 1);
  if (missing && probe === null) schedule(kProbeDelaysMs[attempt]);
}

/** A request did not reach the service: the probes start (once, however many requests failed). */
export function serviceMissed(): void {
  if (missing) return;
  missing = true;
  attempt = Date.now() - backAt < kSettledMs ? Math.min(attempt + 1, kProbeDelaysMs.length - 1) : 0;
  schedule(kProbeDelaysMs[attempt]);
}

/**
 * Watches for the service going out of reach (no answer, or one that was not the service's) and
 * for the browser's network coming back (probed at once). Answers its stop.
 */
export function watchServiceReturn(): () => void {
  const heard = () => {
    if (serviceUnreachable()) serviceMissed();
  };
  const stopReach = subscribeServiceReachability(heard);
  const online = () => {
    if (missing) schedule(0);
  };
  window.addEventListener('online', online);
  heard();
  return () => {
    stopReach();
    window.removeEventListener('online', online);
    if (probe !== null) clearTimeout(probe);
    probe = null;
    missing = false;
    attempt = 0;
    backAt = -Infinity;
  };
}
