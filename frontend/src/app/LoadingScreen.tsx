// What a window shows while the application starts: the pulsing logo and the loading text.
import { useTranslation } from 'react-i18next';
import { Logo } from '../shared/Logo';

export function LoadingScreen() {
  const { t } = useTranslation();
  return (
    <div
      id="loading-screen"
      className="flex h-full flex-col items-center justify-center gap-8 bg-background text-text-primary"
    >
      <Logo className="animate-pulse" />
      <p className="text-lg text-text-secondary">{t('homePage.loading')}</p>
    </div>
  );
}
