// The sign-in window's frame: its own language (the cookie, else French), the logo, the alerts.
import { createContext, useContext, useEffect, useState } from 'react';
import { Outlet } from 'react-router';
import { AlertArea, AlertProvider } from '../../shared/alerts';
import { Logo } from '../../shared/Logo';
import { storeLanguage, type Language } from '../../i18n';
import { followLanguage } from '../../shared/preferences';
import { readPreference } from '../../i18n/preferences';

const LangContext = createContext<{ lang: string; choose: (l: Language) => void }>({ lang: 'fr', choose: () => {} });
export const useLoginLanguage = () => useContext(LangContext);

export function LoginLayout() {
  const [lang, setLang] = useState(() => readPreference('lang') || 'fr');
  useEffect(() => followLanguage(lang), [lang]);
  const choose = (l: Language) => {
    const stored = storeLanguage(l);
    if (stored) setLang(stored);
  };
  return (
    <LangContext.Provider value={{ lang, choose }}>
      <AlertProvider>
        <div id="login-layout" className="flex min-h-full flex-col items-center gap-6 overflow-y-auto bg-background px-8 py-10 text-text-primary">
          {/* The 500-pixel window has no room to float alerts beside the logo and the form. */}
          <div className="w-full empty:hidden">
            <AlertArea />
          </div>
          <Logo />
          <Outlet />
        </div>
      </AlertProvider>
    </LangContext.Provider>
  );
}

export function LanguageChoice() {
  const { lang, choose } = useLoginLanguage();
  return (
    <div className="flex gap-1 text-sm" id="login-lang">
      {(['fr', 'en'] as const).map((l) => (
        <button key={l} type="button" data-lang={l} onClick={() => choose(l)} className={`rounded px-2 py-1 ${lang === l ? 'bg-primary text-white' : 'text-text-secondary'}`}>
          {l.toUpperCase()}
        </button>
      ))}
    </div>
  );
}

export const inputClass = 'w-full rounded-lg border border-gray bg-dark-background px-3 py-2 text-text-primary outline-none focus:border-primary';
export const buttonClass = 'w-full rounded-lg bg-primary px-4 py-2 font-medium text-white disabled:opacity-50';
export const linkClass = 'text-sm text-primary-light hover:underline';

export function Field(props: { id: string; label: string; type?: string; value: string; onChange: (v: string) => void; placeholder?: string; disabled?: boolean; autoComplete?: string }) {
  return (
    <label htmlFor={props.id} className="flex w-full flex-col gap-1 text-sm text-text-secondary">
      {props.label}
      <input id={props.id} className={inputClass} type={props.type ?? 'text'} value={props.value} placeholder={props.placeholder} disabled={props.disabled} autoComplete={props.autoComplete} onChange={(e) => props.onChange(e.target.value)} />
    </label>
  );
}
