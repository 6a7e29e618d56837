// About: the application's name and version, what it is, and what it is built with.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../../shared/modal';
import { appConfig } from '../../api/config';
import { LogoMark } from '../../shared/Logo';

export const kTechnologies = ['C++', 'SQLite', 'OpenSSL', 'WebKitGTK', 'React', 'TypeScript'] as const;

export function AboutDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose);
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80" onClick={onClose}>
      <div ref={box} id="about-dialog" role="dialog" aria-modal="true" className="flex w-[30rem] flex-col gap-4 rounded-2xl bg-tertiary p-6 text-text-primary" onClick={(e) => e.stopPropagation()}>
        <div className="flex items-center gap-4">
          <LogoMark size={56} />
          <div>
            <h2 className="font-display text-2xl">{t('aboutEditors.title')}</h2>
            <p id="about-version" className="text-sm text-text-secondary">
              {appConfig.appName} · {t('aboutEditors.version')} {appConfig.appVersion}
            </p>
          </div>
        </div>
        <section>
          <h3 className="text-xs font-semibold uppercase tracking-wider text-text-dimmed">{t('aboutEditors.descriptionLabel')}</h3>
          <p className="text-sm">{t('aboutEditors.description')}</p>
        </section>
        <section>
          <h3 className="text-xs font-semibold uppercase tracking-wider text-text-dimmed">{t('aboutEditors.techLabel')}</h3>
          <ul className="mt-1 flex flex-wrap gap-2">
            {kTechnologies.map((name) => (
              <li key={name} className="rounded-full bg-secondary px-3 py-1 text-xs">
                {name}
              </li>
            ))}
          </ul>
        </section>
        <div className="flex justify-end">
          <button type="button" id="about-close" className="rounded-lg bg-primary px-4 py-2 text-white" onClick={onClose}>
            {t('common.back')}
          </button>
        </div>
      </div>
    </div>
  );
}
