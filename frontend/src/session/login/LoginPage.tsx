// The sign-in page: password with the two-factor step, social sign-in, the offline warning.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { getToken, setToken } from '../../api/commands';
import { callApi } from '../../api/endpoints';
import { listen, kOauthCallbackEvent } from '../../api/shell';
import { messageOf, useAlerts } from '../../shared/alerts';
import { currentLang } from '../../i18n';
import { completeSignIn, openExternal } from '../windows';
import { buttonClass, Field, LanguageChoice, linkClass } from './LoginLayout';
import { checkLogin, recoveryCode, twoFactorCode } from './rules';
import { acceptCallback, authorizationUrl, isConfigured, kProviders, newPkce, newState, type PendingAttempt, type Provider } from './social';


export function LoginPage() {
  const { t } = useTranslation();
  const { showError } = useAlerts();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [pendingToken, setPendingToken] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [recovery, setRecovery] = useState(false);
  const [busy, setBusy] = useState(false);
  const [offlineWarning, setOfflineWarning] = useState(false);
  const attempt = useRef<PendingAttempt | null>(null);
  // Only the providers the build has a client id for (none by default).
  const offered = kProviders.filter(isConfigured);

  // The offline warning: shown without network when no token is stored.
  useEffect(() => {
    const noToken = async () => {
      try {
        return !(await getToken());
      } catch (e) {
        console.error('Error checking first connection:', e);
        return true;
      }
    };
    void noToken().then((none) => setOfflineWarning(none && navigator.onLine === false));
    const online = () => setOfflineWarning(false);
    const offline = () => void noToken().then((none) => none && setOfflineWarning(true));
    window.addEventListener('online', online);
    window.addEventListener('offline', offline);
    return () => {
      window.removeEventListener('online', online);
      window.removeEventListener('offline', offline);
    };
  }, []);

  const signedIn = async (token: unknown) => {
    await setToken(String(token));
    await completeSignIn();
  };

  // The deep link of the social sign-in, while the page is shown.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    void listen<string>(kOauthCallbackEvent, async ({ payload }) => {
      const callback = acceptCallback(payload, attempt.current);
      if (!callback) return;
      const verifier = attempt.current!.verifier;
      attempt.current = null; // single use
      try {
        const lang = currentLang();
        const body = { code: callback.code, state: callback.state, codeVerifier: verifier };
        const key = `POST auth/${callback.provider}` as const;
        const answer = await callApi(key, body, { lang });
        if (!answer) throw new Error('');
        // An account with two-factor verification goes on to the same step as a password.
        if (typeof answer === 'object' && answer.requiresTwoFactor) {
          setPendingToken(answer.pendingToken);
          setCode('');
          return;
        }
        await signedIn(answer);
      } catch {
        showError(t('socialForm.error.connection'));
      }
    })
      .then((unlisten) => (live ? (stop = unlisten) : unlisten()))
      .catch(() => {});
    return () => {
      live = false;
      stop?.();
    };
  }, [showError, t]);

  const social = async (provider: Provider) => {
    const state = newState();
    const { verifier, challenge } = await newPkce();
    attempt.current = { state, verifier, provider };
    try {
      await openExternal(authorizationUrl(provider, state, challenge));
    } catch {
      showError(t('socialForm.error.connection'));
    }
  };

  const submitPassword = async (e: FormEvent) => {
    e.preventDefault();
    const check = checkLogin(email, password);
    if (check) {
      showError(t(`loginForm.error.${check}`));
      return;
    }
    setBusy(true);
    try {
      const answer = await callApi('POST login', { email, password }, { lang: currentLang() });
      if (!answer) {
        showError(t('loginForm.error.connection'));
      } else if (typeof answer === 'object' && answer.requiresTwoFactor) {
        setPendingToken(answer.pendingToken);
        setCode('');
      } else {
        await signedIn(answer);
      }
    } catch (error) {
      showError(messageOf(error) || t('loginForm.error.unknown'));
    } finally {
      setBusy(false);
    }
  };

  const submitCode = async (e: FormEvent) => {
    e.preventDefault();
    if (!pendingToken || !code) return;
    setBusy(true);
    try {
      const options = { token: pendingToken, lang: currentLang() };
      const token = recovery
        ? await callApi('POST twofactor/recovery-codes/validate', { code }, options)
        : await callApi('POST twofactor/validate', { token: code }, options);
      await signedIn(token);
    } catch (error) {
      showError(messageOf(error) || t('loginForm.error.unknown'));
    } finally {
      setBusy(false);
    }
  };

  if (pendingToken) {
    return (
      <form id="two-factor-form" onSubmit={submitCode} className="flex w-full max-w-sm flex-col gap-4">
        <h1 className="font-display text-2xl">{t('loginForm.twoFactor.title')}</h1>
        <p className="text-sm text-text-secondary">{t('loginForm.twoFactor.description')}</p>
        {recovery ? (
          <Field id="recovery-code" label={t('loginForm.twoFactor.recoveryLabel')} value={code} onChange={(v) => setCode(recoveryCode(v))} placeholder="XXXX-XXXX" />
        ) : (
          <Field id="two-factor-code" label={t('loginForm.twoFactor.label')} value={code} onChange={(v) => setCode(twoFactorCode(v))} placeholder="000000" autoComplete="one-time-code" />
        )}
        <button type="submit" id="two-factor-submit" className={buttonClass} disabled={busy || !code}>{t('loginForm.twoFactor.submit')}</button>
        <button type="button" className={linkClass} onClick={() => { setRecovery((r) => !r); setCode(''); }}>
          {t(recovery ? 'loginForm.twoFactor.useAuthenticator' : 'loginForm.twoFactor.useRecoveryCode')}
        </button>
        <button type="button" className={linkClass} onClick={() => { setPendingToken(null); setCode(''); setRecovery(false); }}>
          {t('loginForm.twoFactor.back')}
        </button>
      </form>
    );
  }

  return (
    <div className="flex w-full max-w-sm flex-col items-center gap-5" id="login-page">
      <LanguageChoice />
      <h1 className="font-display text-3xl">{t('loginPage.title')}</h1>
      <p className="text-center text-text-secondary">{t('loginPage.welcome')}</p>
      {offlineWarning && (
        <div id="offline-warning" role="alert" className="w-full rounded-lg border border-accent-orange p-3 text-sm">
          <p className="font-medium text-accent-orange">{t('loginPage.offlineWarning.title')}</p>
          <p className="text-text-secondary">{t('loginPage.offlineWarning.message')}</p>
        </div>
      )}
      <form id="login-form" onSubmit={submitPassword} className="flex w-full flex-col gap-4" noValidate>
        <Field id="login-email" label={t('loginForm.fields.email.label')} type="email" value={email} onChange={setEmail} placeholder={t('loginForm.fields.email.placeholder')} autoComplete="email" />
        <Field id="login-password" label={t('loginForm.fields.password.label')} type="password" value={password} onChange={setPassword} placeholder={t('loginForm.fields.password.placeholder')} autoComplete="current-password" />
        <Link to="/login/reset-password" className={`${linkClass} self-end`}>{t('loginForm.fields.password.forgot')}</Link>
        <button type="submit" id="login-submit" className={buttonClass} disabled={busy}>{t('loginForm.submit')}</button>
      </form>
      {offered.length > 0 && (
        <>
          <p id="social-line" className="text-sm text-text-secondary">{t('loginPage.orSocial')}</p>
          <div className="flex w-full gap-2" id="social-buttons">
            {offered.map((p) => (
              <button key={p} type="button" data-provider={p} onClick={() => void social(p)} className="flex-1 rounded-lg border border-gray px-3 py-2 text-sm capitalize hover:border-primary">
                {p}
              </button>
            ))}
          </div>
        </>
      )}
      <Link id="to-register" to="/login/register" className={linkClass}>{t('registerPage.title')}</Link>
    </div>
  );
}
