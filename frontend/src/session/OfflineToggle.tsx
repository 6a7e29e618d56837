// The top bar's switch between online and offline; only once the local database is open. Going
// online tries the service again and says why when it stays offline.
import { CloudOff, Wifi, WifiOff } from 'lucide-react';
import { useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { serviceUnreachable, subscribeServiceReachability } from '../api/shell';
import { useAlerts } from '../shared/alerts';
import { useOfflineMode } from './OfflineMode';
import { reconnect } from './reconnect';
import { useSession } from './SessionContext';
import { logout } from './windows';

export function OfflineToggle() {
  const { t } = useTranslation();
  const { showError } = useAlerts();
  const { session, setSession } = useSession();
  const { offlineMode, dispatchOffline } = useOfflineMode();
  const [trying, setTrying] = useState(false);
  // Online, but the last request did not reach the service: said, and the offline mode offered.
  const unreachable = useSyncExternalStore(subscribeServiceReachability, serviceUnreachable);
  if (!offlineMode.isDatabaseInitialized) return null;
  const offline = offlineMode.isOffline;
  const unreached = !offline && unreachable;

  const goOnline = async () => {
    setTrying(true);
    try {
      const outcome = await reconnect(session.accessToken);
      switch (outcome.kind) {
        case 'online':
          setSession({ ...session, isConnected: true, accessToken: outcome.token, user: { ...session.user, ...outcome.user } });
          dispatchOffline('reconnected');
          return;
        case 'sign-in':
          await logout();
          return;
        case 'no-network':
          dispatchOffline('unreachable');
          showError(t('offline.toggle.noNetwork'));
          return;
        case 'no-service':
          dispatchOffline('unreachable');
          showError(t('offline.toggle.noService'));
          return;
        case 'refused':
          showError(t('offline.toggle.refused', { message: outcome.message }));
      }
    } finally {
      setTrying(false);
    }
  };

  return (
    <button
      type="button"
      id="offline-toggle"
      data-state={offline ? 'offline' : unreached ? 'unreachable' : 'online'}
      title={t(offline ? 'offline.toggle.switchToOnline' : unreached ? 'offline.toggle.unreachableSwitch' : 'offline.toggle.switchToOffline')}
      disabled={trying}
      onClick={() => (offline ? void goOnline() : dispatchOffline('toggle'))}
      className={`flex items-center gap-2 rounded-full px-3 py-1 text-sm disabled:opacity-60 ${offline || unreached ? 'bg-accent-orange/20 text-accent-orange' : 'bg-primary/20 text-primary'}`}
    >
      {offline ? <WifiOff size={16} /> : unreached ? <CloudOff size={16} /> : <Wifi size={16} />}
      {t(offline ? 'offline.toggle.offline' : unreached ? 'offline.toggle.unreachable' : 'offline.toggle.online')}
    </button>
  );
}
