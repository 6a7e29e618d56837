// Start-up of the main window: the author from the stored token, else the offline PIN, else the
// sign-in window. Runs once per page load and never throws.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useTranslation } from 'react-i18next';
import {
  dbInitialize,
  getToken,
  getUserEncryptionKey,
  getUserInfo,
  initUser,
  offlineModeGet,
  syncUser,
} from '../api/commands';
import { cachedPlatform, isTokenRefused } from '../api/client';
import { callApi } from '../api/endpoints';
import { onAnswerTrimmed } from '../api/service/shapes';
import { onServiceBack, serviceMissed, watchServiceReturn } from './reconnect';
import { messageOf, useAlerts } from '../shared/alerts';
import { initialLanguage } from '../i18n';
import { prefetchLocalLibrary, prefetchServiceLibrary } from '../data/earlyLibrary';
import { checkStorageNotice, onStorageNotice } from '../data/storageNotice';
import { localTroubleOf, type LocalTrouble } from './localTrouble';
import { useOfflineMode } from './OfflineMode';
import { kSignedOut, type Session } from './SessionContext';
import { closeLoginWindow, logout, openLoginWindow, showMainWindow } from './windows';

/** Why start-up stopped: the failed step's error and the failed read of the offline settings;
 * or this computer's library or keyring, which must not be taken for an empty library. */
export interface StartupFailure {
  cause: string;
  offline: string;
  trouble?: LocalTrouble;
  /** The service could not be reached: the start is tried again by itself once it answers. */
  untilServiceBack?: boolean;
}

/** Where a start without a stored token went: the offline PIN, or the sign-in window (the main
 * window shown instead when it cannot open), with the offline settings read or not. */
type WithoutToken = 'pin' | 'sign-in' | 'sign-in, offline settings unread';

/** What the stored token gives: none, or the author and the terms' acceptance, both asked at once. */
interface StoredSession {
  token: string | null;
  /** The token could not be read (a locked keyring): it may well be there. */
  trouble?: LocalTrouble;
  user?: ReturnType<typeof callApi<'GET user/infos'>>;
  termsAccepted?: Promise<boolean>;
  withoutToken?: Promise<WithoutToken>;
}

// The sign-in window takes the main window's place; should it not open, the main one shows. Asked
// as soon as the token is known missing, not once the first render is done: the author waits for it.
function withoutToken(): Promise<WithoutToken> {
  const signIn = (outcome: WithoutToken) => openLoginWindow().catch(showMainWindow).then(() => outcome);
  return offlineModeGet().then(
    (status) => (navigator.onLine === false && status.hasPin && status.lastUserId ? 'pin' : signIn('sign-in')),
    () => signIn('sign-in, offline settings unread'),
  );
}

/** Told when a stored token is found, before it is checked: the first screen may load meanwhile,
 * settling once it is in. */
type OnStoredToken = () => Promise<unknown> | undefined | void;

function checkStoredSession(onStoredToken?: OnStoredToken): Promise<StoredSession> {
  // The requests' addresses name the platform: asked beside the token, not after it.
  cachedPlatform().catch(() => {});
  return getToken()
    .then(
      (token): { token: string | null; trouble?: LocalTrouble } => ({ token }),
      (error: unknown) => ({ token: null, trouble: localTroubleOf(error) ?? undefined }),
    )
    .then(({ token, trouble }): StoredSession => {
      performance.mark('start-session-read');
      if (trouble) {
        showMainWindow();
        return { token: null, trouble };
      }
      if (!token) return { token: null, withoutToken: withoutToken() };
      onStoredToken?.();
      // The language the start draws in: asked before the texts are ready, the table may not be set yet.
      const lang = initialLanguage();
      // Each answer is a round trip through the shell: the two are asked together, not one after
      // the other. They are awaited later; until then a refusal is not an unhandled one.
      const user = callApi('GET user/infos', {}, { token, lang });
      const termsAccepted = callApi('GET user/terms/accepted', {}, { token, lang }).then(Boolean);
      user.catch(() => {});
      termsAccepted.catch(() => {});
      // A window that opens at the library draws it next: its lists are asked beside the author.
      if (window.location.pathname === '/') prefetchServiceLibrary(token, lang);
      return { token, user, termsAccepted };
    });
}

let firstCheck: Promise<StoredSession> | null = null;

/** The notice of answers left in part is given at most once in this while. */
const kTrimmedNoticeMs = 30000;

/**
 * With a stored token the main window is what the author sees next, whatever follows: it shows with
 * the first screen, or with the loading screen once the start has taken this long.
 */
export const kLoadingScreenAfterMs = 300;

/**
 * The main window's stored session, asked before anything is drawn: the shell reads the token and
 * the service answers while the page draws its first frames. Only the first start-up takes it.
 * Settles once its first step is taken: the token found, or without one the PIN chosen or the
 * sign-in window opened.
 */
export function startSessionCheck(onStoredToken?: OnStoredToken): Promise<void> {
  firstCheck ??= checkStoredSession(onStoredToken);
  return firstCheck.then((stored) => stored.withoutToken).then(() => {});
}

/** `onStoredToken`: told when a stored token was found, before it is checked (the first screen may load meanwhile). */
export function useSessionBootstrap(onStoredToken?: OnStoredToken) {
  const { t } = useTranslation();
  const { showError } = useAlerts();
  const { initializeDatabase, dispatchOffline, setOfflineMode } = useOfflineMode();
  const [session, setSession] = useState<Session>(kSignedOut);
  const [isLoading, setIsLoading] = useState(true);
  const [showPinSetup, setShowPinSetup] = useState(false);
  const [showPinVerify, setShowPinVerify] = useState(false);
  // A start-up that could neither sign in nor fall back to the PIN: what failed, shown with a
  // way forward (try again, sign out) instead of the endless wait.
  const [failure, setFailure] = useState<StartupFailure | null>(null);
  const [attempt, setAttempt] = useState(0);
  // The loading screen is drawn: at once without a stored token, after kLoadingScreenAfterMs with one.
  const [loadingDue, setLoadingDue] = useState(false);
  const started = useRef(-1);
  const tokenFound = useRef(onStoredToken);
  tokenFound.current = onStoredToken;

  const fallBackToPin = useCallback(() => {
    showMainWindow();
    void closeLoginWindow();
    dispatchOffline('pin-fallback');
    setShowPinVerify(true);
    setIsLoading(false);
  }, [dispatchOffline]);

  // In the commit, not after the first paint: the author's check, the store's opening and the
  // library's lists do not wait for a frame.
  useLayoutEffect(() => {
    if (started.current === attempt) return;
    started.current = attempt;
    const check = attempt === 0 && firstCheck ? firstCheck : checkStoredSession();
    firstCheck = null;
    void (async () => {
      const stored = await check;
      const { token } = stored;
      if (stored.trouble) {
        setFailure({ cause: '', offline: '', trouble: stored.trouble });
        setIsLoading(false);
        return;
      }
      if (!token) {
        setLoadingDue(true);
        const next = await stored.withoutToken!;
        if (next === 'pin') fallBackToPin();
        else if (next === 'sign-in, offline settings unread') showError(t('homePage.errors.authenticationError'));
        return;
      }
      const loadingScreen = setTimeout(() => {
        setLoadingDue(true);
        showMainWindow();
      }, kLoadingScreenAfterMs);
      // The start's end takes the loading screen's place: drawn in this window, which shows now,
      // or in the sign-in window, beside which a late loading screen would bring this one back.
      const noLoadingScreen = () => clearTimeout(loadingScreen);
      const endHere = () => {
        noLoadingScreen();
        showMainWindow();
      };
      // Drawn once its code is in: drawn before, it would show its placeholder and keep it a while.
      const firstScreen = Promise.resolve(tokenFound.current?.()).catch(() => {});
      try {
        // The service's own record of the author (its shape is checked where it came in): anything
        // else failed the request and is handled below, never taken for "no such author".
        const user = await stored.user!;
        performance.mark('start-user');
        const termsAccepted = await stored.termsAccepted!;
        const signedIn = { ...user, termsAccepted };
        if (user.id) {
          // The offline settings and the store's key are only read: asked with the store's opening
          // rather than one after the other, each answer being a round trip through the shell.
          const opening = initUser(user.id);
          const offlineStatus = offlineModeGet();
          const key = getUserEncryptionKey(user.id);
          offlineStatus.catch(() => {});
          key.catch(() => {});
          let initialised = false;
          try {
            const init = await opening;
            if (!init.success) {
              showError(init.error || t('homePage.errors.offlineInitError'));
              setIsLoading(false);
              endHere();
              return;
            }
            initialised = true;
          } catch (error) {
            // This computer's library, left as it was: said so, never shown as an empty one.
            const trouble = localTroubleOf(error);
            if (trouble) {
              setFailure({ cause: messageOf(error), offline: '', trouble });
              setIsLoading(false);
              endHere();
              return;
            }
            showError(t('homePage.errors.offlineInitError'));
          }
          if (initialised) {
            try {
              const status = await offlineStatus;
              if (!status.hasPin && termsAccepted) setShowPinSetup(true);
            } catch {
              showError(t('homePage.errors.offlineModeError'));
            }
          }
          if (await initializeDatabase(user.id, key)) {
            prefetchLocalLibrary();
            // The author's record here follows the service's; the first screen does not wait for it.
            syncUser({ userId: user.id, username: user.username ?? '', email: user.email ?? '' }).catch(() => showError(t('homePage.errors.syncError')));
          }
        }
        performance.mark('start-signed-in');
        await firstScreen;
        endHere();
        // The first screen is drawn in this task with its effects (its load starts now), not a frame later.
        flushSync(() => {
          setSession({ isConnected: true, user: signedIn, accessToken: token });
          setIsLoading(false);
        });
        // The start went on past a write that only remembers (the last account): told why.
        void checkStorageNotice();
      } catch (error) {
        // Only the service's own refusal of the token signs the writer out; a network's page, a
        // redirect, a gateway or no answer at all keeps the token: the PIN, or a way to try again.
        const refused = isTokenRefused(error);
        try {
          const status = await offlineModeGet();
          noLoadingScreen();
          if (status.hasPin && status.lastUserId) {
            fallBackToPin();
            return;
          }
          if (!refused) {
            setFailure({ cause: messageOf(error) || t('errors.serviceUnreachable'), offline: t('homePage.errors.tokenKept'), untilServiceBack: true });
            serviceMissed();
            setIsLoading(false);
            endHere();
            return;
          }
          showError(messageOf(error) || t('homePage.errors.authenticationError'));
          await logout();
        } catch {
          setFailure({ cause: messageOf(error) || t('homePage.errors.authenticationError'), offline: t('homePage.errors.offlineError') });
          setIsLoading(false);
          endHere();
        }
      }
    })();
  }, [attempt, fallBackToPin, initializeDatabase, showError, t]);

  // An answer of the service came with entries or fields not of its shape: left out, and said so
  // (once a while, not for each list that had one).
  useEffect(() => {
    let told = 0;
    return onAnswerTrimmed(() => {
      if (Date.now() - told < kTrimmedNoticeMs) return;
      told = Date.now();
      showError(t('errors.partialAnswer'));
    });
  }, [showError, t]);

  // A write that only remembered something failed (a full disk): the step went on, the author hears why.
  useEffect(
    () =>
      onStorageNotice((notice) => {
        const what = t(notice.what === 'lastUser' ? 'localStore.lastUser' : 'localStore.lastChapter');
        showError(t(notice.diskFull ? 'localStore.diskFull' : 'localStore.unremembered', { what }));
      }),
    [showError, t],
  );

  const retry = useCallback(() => {
    setFailure(null);
    setIsLoading(true);
    setAttempt((n) => n + 1);
  }, []);

  // The window notices the service's return by itself; a start that waited for it runs again.
  useEffect(() => watchServiceReturn(), []);
  const waitsForService = failure?.untilServiceBack === true;
  useEffect(() => (waitsForService ? onServiceBack(retry) : undefined), [waitsForService, retry]);

  const handlePinVerifySuccess = useCallback(
    async (userId: string) => {
      try {
        const token = await getToken();
        const key = await getUserEncryptionKey(userId);
        if (!key) {
          showError(t('homePage.errors.encryptionKeyError'));
          return;
        }
        try {
          await dbInitialize(userId, key);
        } catch (error) {
          const trouble = localTroubleOf(error);
          if (!trouble) throw error;
          setShowPinVerify(false);
          setFailure({ cause: messageOf(error), offline: '', trouble });
          return;
        }
        setOfflineMode((s) => ({ ...s, isDatabaseInitialized: true }));
        const user = await getUserInfo();
        if (user?.id) {
          setSession({ isConnected: true, user, accessToken: token ?? '' });
          setShowPinVerify(false);
        } else {
          showError(t('homePage.errors.localDataError'));
        }
      } catch {
        showError(t('homePage.errors.offlineModeError'));
      }
    },
    [setOfflineMode, showError, t],
  );

  return { session, setSession, isLoading, loadingDue, failure, retry, showPinSetup, setShowPinSetup, showPinVerify, setShowPinVerify, handlePinVerifySuccess };
}
