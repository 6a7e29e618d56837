// Signing in with the offline PIN from the sign-in window.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { dbInitialize, getUserEncryptionKey, offlineModeGet } from '../../api/commands';
import { PinVerifyDialog } from '../PinVerifyDialog';
import { completeSignIn, logout } from '../windows';

export function OfflineLoginPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  useEffect(() => {
    offlineModeGet()
      .then((status) => !status.hasPin && navigate('/login/login'))
      .catch(() => navigate('/login/login'));
  }, [navigate]);

  const opened = async (userId: string) => {
    try {
      const key = await getUserEncryptionKey(userId);
      if (!key) return;
      await dbInitialize(userId, key);
      await completeSignIn();
    } catch (error) {
      console.error('[OfflineLogin] Error initializing database:', error);
    }
  };

  return (
    <div id="offline-login-page" className="flex w-full max-w-sm flex-col items-center gap-4">
      <span id="offline-mode-badge" className="rounded-full bg-accent-orange/20 px-3 py-1 text-sm text-accent-orange">{t('offline.mode.title')}</span>
      <PinVerifyDialog inline onSuccess={(id) => void opened(id)} onCancel={() => void logout()} />
      <button type="button" id="offline-back-online" className="text-sm text-primary-light underline" onClick={() => void logout()}>{t('offline.mode.backToOnline')}</button>
    </div>
  );
}
