// The home screen's stand-in until the library exists.
import { useTranslation } from 'react-i18next';
import { useSession } from '../session/SessionContext';

export function HomeScreen() {
  const { t } = useTranslation();
  const { session } = useSession();
  return (
    <div id="home-screen" className="flex flex-1 flex-col items-center justify-center gap-4">
      <p id="welcome" data-guide="search-bar" className="text-2xl">{t('homePage.guide.welcome', { name: session.user?.username ?? '' })}</p>
      <p className="text-text-secondary">{t('bookList.whitePageText')}</p>
    </div>
  );
}
