// Shown for a settings panel whose module has not been written yet.
import { useTranslation } from 'react-i18next';

export function PanelPending() {
  const { t } = useTranslation();
  return (
    <p data-testid="panel-pending" className="p-6 text-text-secondary">
      {t('bookSettingOption.notAvailable')}
    </p>
  );
}
