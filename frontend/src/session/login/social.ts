// Social sign-in: the authorisation-code flow with PKCE and a single-use state. Only the page's
// latest attempt may complete; its verifier goes with the code to the writing service.
import { appConfig, socialClientIds } from '../../api/config';

export type Provider = 'google' | 'facebook' | 'apple';
export const kProviders: Provider[] = ['facebook', 'google', 'apple'];

export interface PendingAttempt {
  state: string;
  verifier: string;
  provider: Provider;
}

function base64Url(bytes: Uint8Array): string {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function newState(): string {
  return `desktop-${crypto.randomUUID()}`;
}

/** A verifier of 43 characters and its S256 challenge. */
export async function newPkce(): Promise<{ verifier: string; challenge: string }> {
  const verifier = base64Url(crypto.getRandomValues(new Uint8Array(32)));
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return { verifier, challenge: base64Url(new Uint8Array(digest)) };
}

export const redirectAddress = (provider: Provider) => `${appConfig.baseUrl}login?provider=${provider}`;

export function isConfigured(provider: Provider): boolean {
  return socialClientIds[provider] !== '';
}

/** The provider's authorization address with the query parameters in their fixed order. */
export function authorizationUrl(provider: Provider, state: string, challenge: string): string {
  const redirect = redirectAddress(provider);
  const pkce = `&code_challenge=${challenge}&code_challenge_method=S256`;
  const id = encodeURIComponent(socialClientIds[provider]);
  switch (provider) {
    case 'google':
      return `https://accounts.google.com/o/oauth2/v2/auth?client_id=${id}&redirect_uri=${encodeURIComponent(redirect)}&response_type=code&scope=openid+email+profile&access_type=offline&state=${state}${pkce}`;
    case 'facebook':
      return `https://www.facebook.com/v18.0/dialog/oauth?client_id=${id}&redirect_uri=${encodeURIComponent(redirect)}&scope=email&response_type=code&state=${state}${pkce}`;
    case 'apple':
      return `https://appleid.apple.com/auth/authorize?client_id=${id}&redirect_uri=${redirect}&response_type=code&scope=email name&response_mode=form_post&state=${state}${pkce}`;
  }
}

export interface Callback {
  provider: Provider;
  code: string;
  state: string;
}

/** The callback to handle, or null: missing provider or code, unknown provider, or a state other than the pending one. */
export function acceptCallback(url: unknown, pending: PendingAttempt | null): Callback | null {
  if (typeof url !== 'string' || !pending) return null;
  let query: URLSearchParams;
  try {
    query = new URL(url).searchParams;
  } catch {
    return null;
  }
  const provider = query.get('provider');
  const code = query.get('code');
  const state = query.get('state');
  if (!provider || !code || state !== pending.state) return null;
  if (provider !== 'google' && provider !== 'facebook' && provider !== 'apple') return null;
  return { provider, code, state };
}
