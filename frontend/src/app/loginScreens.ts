// The sign-in window's screens: its frame and the page its address names are fetched as its entry
// runs, and its first render waits for them, so that the window's first frame is the whole page
// rather than the frame alone, with its form a fetch later.
import { preloadableModule } from '../shared/lazyModule';

export const loginScreens = {
  layout: preloadableModule(() => import('../session/login/LoginLayout'), 'LoginLayout'),
  login: preloadableModule(() => import('../session/login/LoginPage'), 'LoginPage'),
  register: preloadableModule(() => import('../session/login/RegisterPage'), 'RegisterPage'),
  resetPassword: preloadableModule(() => import('../session/login/ResetPasswordPage'), 'ResetPasswordPage'),
  offline: preloadableModule(() => import('../session/login/OfflineLoginPage'), 'OfflineLoginPage'),
};

// The page each address under "/login" shows (the index is the sign-in form).
const kPageOf: Record<string, keyof typeof loginScreens> = {
  '': 'login',
  login: 'login',
  register: 'register',
  'reset-password': 'resetPassword',
  offline: 'offline',
};

/** At an address under "/login": fetches the frame and its page (settles once in, or failed). */
export function preloadLoginScreen(pathname: string): Promise<unknown> | undefined {
  const match = /^\/login(?:\/([^/]*))?\/?$/.exec(pathname);
  if (!match) return undefined;
  const page = kPageOf[match[1] ?? ''];
  const loading = Promise.all([loginScreens.layout.preload(), ...(page ? [loginScreens[page].preload()] : [])]);
  loading.catch(() => {});
  return loading;
}
