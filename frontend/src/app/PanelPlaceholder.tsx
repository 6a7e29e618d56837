// What a right-bar panel shows until its module exists.
import { useTranslation } from 'react-i18next';

export function PanelPlaceholder() {
  const { t } = useTranslation();
  return (
    <div data-testid="panel-placeholder" className="flex h-full items-center justify-center p-6 text-sm text-text-secondary">
      {t('bookSettingOption.notAvailable')}
    </div>
  );
}
