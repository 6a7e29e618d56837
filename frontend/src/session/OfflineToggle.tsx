// The top bar's switch between online and offline; only once the local database is open.
import { Wifi, WifiOff } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useOfflineMode } from './OfflineMode';

export function OfflineToggle() {
  const { t } = useTranslation();
  const { offlineMode, toggleOfflineMode } = useOfflineMode();
  if (!offlineMode.isDatabaseInitialized) return null;
  const offline = offlineMode.isOffline;
  return (
    <button
      type="button"
      id="offline-toggle"
      title={t(offline ? 'offline.toggle.switchToOnline' : 'offline.toggle.switchToOffline')}
      onClick={toggleOfflineMode}
      className={`flex items-center gap-2 rounded-full px-3 py-1 text-sm ${offline ? 'bg-accent-orange/20 text-accent-orange' : 'bg-primary/20 text-primary'}`}
    >
      {offline ? <WifiOff size={16} /> : <Wifi size={16} />}
      {t(offline ? 'offline.toggle.offline' : 'offline.toggle.online')}
    </button>
  );
}
