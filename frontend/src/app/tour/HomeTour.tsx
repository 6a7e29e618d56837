// The home screen's tour "home-basic": welcome, the library, the tile that adds a work, the writing tools.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../../shared/alerts';
import { useSession } from '../../session/SessionContext';
import { GuidedTour, type TourStep } from '../../shared/tour/GuidedTour';
import { useCompleteTour } from '../../shared/tour/tourState';

export const kHomeTourId = 'home-basic';

export function HomeTour({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { session } = useSession();
  const { showError } = useAlerts();
  const complete = useCompleteTour(kHomeTourId);
  const steps = useMemo<TourStep[]>(
    () => [
      {
        id: 'welcome',
        title: t('homePage.guide.welcome', { name: session.user?.username ?? '' }),
        content: `${t('homePage.guide.step0.description1')}\n${t('homePage.guide.step0.description2')}`,
        x: 50,
        y: 50,
      },
      { id: 'library', title: t('homePage.guide.step1.title'), content: t('homePage.guide.step1.description'), targetSelector: '[data-guide="library"]', position: 'bottom' },
      { id: 'add-work', title: t('homePage.guide.step2.title'), content: t('homePage.guide.step2.description'), targetSelector: '[data-guide="add-work"]', position: 'auto' },
      {
        id: 'end',
        title: t('homePage.guide.step3.title'),
        content: `${t('homePage.guide.step3.description1')}\n${t('homePage.guide.step3.description2')}`,
        // The writing tools are in the right bar beside a book only: elsewhere the step is left out.
        targetSelector: '[data-guide="tools"]',
        position: 'left',
      },
    ],
    [t, session.user?.username],
  );
  // Closed part way or finished, a tour is not offered again: both are recorded.
  const done = () => {
    onClose();
    complete().catch((e) => showError(messageOf(e) || t('common.unknownError')));
  };
  return <GuidedTour tourId={kHomeTourId} steps={steps} onClose={done} onComplete={done} />;
}
