// Password reset in three steps: the address, the mailed code and the new password, done.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { callApi } from '../../api/endpoints';
import { messageOf, useAlerts } from '../../shared/alerts';
import { currentLang } from '../../i18n';
import { buttonClass, Field, linkClass } from './LoginLayout';
import { isEmailFormat } from './rules';


export function ResetPasswordPage() {
  const { t } = useTranslation();
  const { showError, showSuccess } = useAlerts();
  const [step, setStep] = useState<1 | 2 | 3>(1);
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [codeConfirmed, setCodeConfirmed] = useState(false);
  const [newPassword, setNewPassword] = useState('');
  const [busy, setBusy] = useState(false);

  type UnknownKey = 'resetPassword.error.emailUnknown' | 'resetPassword.error.codeUnknown' | 'resetPassword.error.passwordUnknown';
  const run = async (work: () => Promise<void>, unknownKey: UnknownKey) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      showError(messageOf(error) || t(unknownKey));
    } finally {
      setBusy(false);
    }
  };
  const lang = () => ({ lang: currentLang() });

  const checkEmail = (e: FormEvent) => {
    e.preventDefault();
    if (!email) return showError(t('resetPassword.error.emailInvalid'));
    if (!isEmailFormat(email)) return showError(t('resetPassword.error.emailFormat'));
    void run(async () => {
      const answer = await callApi('POST user/email-check', { email }, lang());
      if (answer?.valid) {
        showSuccess(answer.message);
        setStep(2);
      } else showError(answer?.message ?? t('resetPassword.error.emailUnknown'));
    }, 'resetPassword.error.emailUnknown');
  };
  const confirmCode = () =>
    run(async () => {
      const answer = await callApi('POST user/verify-code', { verifyCode: code, email }, lang());
      if (answer?.valid) {
        showSuccess(answer.message);
        setCodeConfirmed(true);
      } else showError(answer?.message ?? t('resetPassword.error.codeUnknown'));
    }, 'resetPassword.error.codeUnknown');
  const changePassword = () =>
    run(async () => {
      const answer = await callApi('POST password/reset', { email, newPassword, code }, lang());
      if (answer?.valid) {
        showSuccess(answer.message);
        setStep(3);
      } else showError(answer?.message ?? t('resetPassword.error.passwordUnknown'));
    }, 'resetPassword.error.passwordUnknown');

  return (
    <div id="reset-page" data-step={step} className="flex w-full max-w-sm flex-col gap-4">
      <h1 className="font-display text-3xl">{t('resetPassword.title')}</h1>
      <p className="text-text-secondary">{t('resetPassword.subtitle')}</p>
      <ol className="flex gap-2 text-xs text-text-secondary">
        <li className={step === 1 ? 'text-primary' : ''}>1. {t('resetPassword.progress.email')}</li>
        <li className={step === 2 ? 'text-primary' : ''}>2. {t('resetPassword.progress.verification')}</li>
        <li className={step === 3 ? 'text-primary' : ''}>3. {t('resetPassword.progress.final')}</li>
      </ol>
      {step === 1 && (
        <form onSubmit={checkEmail} className="flex flex-col gap-3" noValidate>
          <Field id="reset-email" label={t('resetPassword.fields.email.label')} type="email" value={email} onChange={setEmail} placeholder={t('resetPassword.fields.email.placeholder')} />
          <button type="submit" id="reset-verify" className={buttonClass} disabled={busy}>{t('resetPassword.verify')}</button>
        </form>
      )}
      {step === 2 && (
        <div className="flex flex-col gap-3">
          <Field id="reset-code" label={t('resetPassword.fields.code.label')} value={code} onChange={setCode} placeholder={t('resetPassword.fields.code.placeholder')} disabled={codeConfirmed} />
          {!codeConfirmed ? (
            <button type="button" id="reset-confirm" className={buttonClass} disabled={busy || !code} onClick={() => void confirmCode()}>{t('resetPassword.confirm')}</button>
          ) : (
            <>
              <Field id="reset-new-password" label={t('resetPassword.fields.newPassword.label')} type="password" value={newPassword} onChange={setNewPassword} placeholder={t('resetPassword.fields.newPassword.placeholder')} autoComplete="new-password" />
              <button type="button" id="reset-change" className={buttonClass} disabled={busy || !newPassword} onClick={() => void changePassword()}>{t('resetPassword.changePassword')}</button>
            </>
          )}
          <button type="button" className={linkClass} onClick={() => { setStep(1); setCodeConfirmed(false); }}>{t('resetPassword.back')}</button>
        </div>
      )}
      {step === 3 && (
        <div className="flex flex-col gap-3">
          <p>{t('resetPassword.success')}</p>
          <Link to="/login/login" className={`${buttonClass} text-center`}>{t('resetPassword.goToLogin')}</Link>
        </div>
      )}
      <Link to="/login/login" className={linkClass}>{t('resetPassword.backToLogin')}</Link>
    </div>
  );
}
