// Opening and closing the sign-in window, ending a sign-in, logging out.
import { hasBridge } from '../api/bridge';
import { getToken, removeToken } from '../api/commands';
import { callApi } from '../api/endpoints';
import {
  createWindow,
  emit,
  getCurrentWindow,
  getWindow,
  kAuthSuccessEvent,
  kLoginWindowLabel,
  kMainWindowLabel,
  openUrl,
} from '../api/shell';

// The shell opens the same window itself when a start finds no token (sign_in_window_options).
export const kLoginWindowOptions = {
  url: '/login/login/',
  title: 'Ostrane - Connexion',
  width: 500,
  height: 900,
  resizable: false,
  center: true,
  decorations: true,
} as const;

let opening = false;

/** Brings up the sign-in window (at most one) and hides the calling window. */
export async function openLoginWindow(): Promise<void> {
  if (opening) return;
  opening = true;
  const current = getCurrentWindow();
  const existing = await getWindow(kLoginWindowLabel).catch(() => null);
  if (existing) {
    await existing.setFocus().catch(() => {});
    // Called from the sign-in window itself, hiding it would leave nothing on screen.
    if (current.label !== kLoginWindowLabel) await current.hide().catch(() => {});
    opening = false;
    return;
  }
  // A failed creation keeps the mark: nothing here could show the window again anyway.
  await createWindow(kLoginWindowLabel, kLoginWindowOptions);
  opening = false;
  await current.hide().catch(() => {});
}

/**
 * Shows the main window: the shell keeps it hidden until its page has decided what it shows, so
 * that a start without a session opens the sign-in window without the main one appearing first.
 */
export function showMainWindow(): void {
  if (!hasBridge()) return;
  const current = getCurrentWindow();
  if (current.label === kMainWindowLabel) void current.show().catch(() => {});
}

/**
 * Closes the sign-in window, if one is open: the main window is what shows (the shell may have
 * opened the sign-in window itself at a start that found no token). Called once the main window
 * was asked to show, or closing the last window would end the program.
 */
export async function closeLoginWindow(): Promise<void> {
  if (!hasBridge() || getCurrentWindow().label === kLoginWindowLabel) return;
  const login = await getWindow(kLoginWindowLabel).catch(() => null);
  await login?.close().catch(() => {});
}

/** For tests: forget an open in progress. */
export function resetLoginWindowMark(): void {
  opening = false;
}

/** Ends a sign-in: the main window shows and reloads through "auth-success", this window closes. */
export async function completeSignIn(): Promise<void> {
  const current = getCurrentWindow();
  if (current.label !== kLoginWindowLabel) {
    window.location.reload();
    return;
  }
  const main = await getWindow(kMainWindowLabel);
  if (main) {
    await main.show();
    await main.setFocus();
    await emit(kAuthSuccessEvent);
  }
  await current.close();
}

/** How long a sign-out waits for the service to end its session before going on without it. */
export const kLogoutWaitMs = 3000;

/** Ends the stored token's session on the writing service; any failure is left aside. */
async function endServiceSession(): Promise<void> {
  const token = await getToken().catch(() => null);
  if (!token) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<void>((resolve) => (timer = setTimeout(resolve, kLogoutWaitMs)));
  const ended = callApi('POST logout', {}, { token }).then(() => {}, () => {});
  await Promise.race([ended, waited]);
  clearTimeout(timer);
}

/**
 * Signs out: the service ends the session (an unreachable or refusing service never keeps the
 * author signed in), the token goes, and the sign-in window shows its password page.
 */
export async function logout(): Promise<void> {
  await endServiceSession();
  await removeToken().catch(() => {});
  if (getCurrentWindow().label === kLoginWindowLabel) {
    window.location.assign(kLoginWindowOptions.url);
    return;
  }
  await openLoginWindow();
}

export function openExternal(url: string): Promise<void> {
  return openUrl(url);
}
