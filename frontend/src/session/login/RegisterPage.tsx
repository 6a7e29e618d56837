// Registration in two steps: the account's fields, then the code sent by mail.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { callApi } from '../../api/endpoints';
import { messageOf, useAlerts } from '../../shared/alerts';
import { currentLang } from '../../i18n';
import { buttonClass, Field, linkClass } from './LoginLayout';
import { checkRegistration } from './rules';


export function RegisterPage() {
  const { t } = useTranslation();
  const { showError, showSuccess } = useAlerts();
  const [step, setStep] = useState<1 | 2 | 3>(1);
  const [username, setUsername] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [repeat, setRepeat] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);

  const stepOne = async (e: FormEvent) => {
    e.preventDefault();
    const check = checkRegistration(username, email, password, repeat);
    if (check) return showError(t(`registerStepOne.error.${check}`));
    setBusy(true);
    try {
      const answer = await callApi('POST register/pre', { username, email, password, retypePass: repeat }, { lang: currentLang() });
      if (!answer) return showError(t('registerStepOne.error.preRegister'));
      showSuccess(t('registerStepOne.success.preRegister'));
      setStep(2);
    } catch (error) {
      showError(messageOf(error) || t('registerStepOne.error.unknown'));
    } finally {
      setBusy(false);
    }
  };

  const stepTwo = async (e: FormEvent) => {
    e.preventDefault();
    if (!code) return showError(t('registerStepTwo.error.codeIncorrect'));
    setBusy(true);
    try {
      const answer = await callApi('POST register/verify-code', { verifyCode: code, email }, { lang: currentLang() });
      if (!answer) return showError(t('registerStepTwo.error.codeIncorrect'));
      showSuccess(t('registerStepTwo.success.verified'));
      setStep(3);
    } catch (error) {
      showError(messageOf(error) || t('registerStepTwo.error.unknown'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div id="register-page" data-step={step} className="flex w-full max-w-sm flex-col gap-4">
      <h1 className="font-display text-3xl">{t('registerPage.title')}</h1>
      <p className="text-text-secondary">{t('registerPage.subtitle')}</p>
      <ol className="flex gap-2 text-xs text-text-secondary">
        <li className={step === 1 ? 'text-primary' : ''}>1. {t('registerPage.progress.infos')}</li>
        <li className={step >= 2 ? 'text-primary' : ''}>2. {t('registerPage.progress.verif')}</li>
      </ol>
      {step === 1 && (
        <form id="register-step-one" onSubmit={stepOne} className="flex flex-col gap-3" noValidate>
          <Field id="register-username" label={t('registerStepOne.fields.username.label')} value={username} onChange={setUsername} placeholder={t('registerStepOne.fields.username.placeholder')} />
          <p className="-mt-2 text-xs text-muted">{t('registerStepOne.fields.username.note')}</p>
          <Field id="register-email" label={t('registerStepOne.fields.email.label')} type="email" value={email} onChange={setEmail} placeholder={t('registerStepOne.fields.email.placeholder')} />
          <Field id="register-password" label={t('registerStepOne.fields.password.label')} type="password" value={password} onChange={setPassword} placeholder={t('registerStepOne.fields.password.placeholder')} autoComplete="new-password" />
          <Field id="register-repeat" label={t('registerStepOne.fields.repeatPassword.label')} type="password" value={repeat} onChange={setRepeat} placeholder={t('registerStepOne.fields.repeatPassword.placeholder')} autoComplete="new-password" />
          <button type="submit" id="register-next" className={buttonClass} disabled={busy}>{t('registerStepOne.next')}</button>
        </form>
      )}
      {step === 2 && (
        <form id="register-step-two" onSubmit={stepTwo} className="flex flex-col gap-3">
          <p className="text-sm">{t('registerStepTwo.instructions.sent')}</p>
          <p className="text-sm text-text-secondary">{t('registerStepTwo.instructions.checkInbox')}</p>
          <Field id="register-code" label={t('registerStepTwo.fields.code.label')} value={code} onChange={setCode} placeholder={t('registerStepTwo.fields.code.placeholder')} autoComplete="one-time-code" />
          <button type="submit" id="register-verify" className={buttonClass} disabled={busy}>{t('registerStepTwo.verify')}</button>
          <button type="button" className={linkClass} onClick={() => setStep(1)}>{t('registerStepTwo.back')}</button>
        </form>
      )}
      {step === 3 && (
        <div id="register-confirmed" className="flex flex-col gap-3">
          <p>{t('registerStepTwo.confirmed')}</p>
          <Link to="/login" id="register-start" className={`${buttonClass} text-center`}>{t('registerStepTwo.start')}</Link>
        </div>
      )}
      <Link to="/login/login" className={linkClass}>{t('registerPage.backToLogin')}</Link>
    </div>
  );
}
