// The first-book tour's steps: a welcome, the first card, its delete button.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { GuidedTour, useCompleteTour, type TourStep } from '../shared/tour';
import { useSession } from '../session/SessionContext';
import { kFirstBookTourId } from './firstBookTourDue';

export function FirstBookTour({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { session } = useSession();
  const { showError } = useAlerts();
  const complete = useCompleteTour(kFirstBookTourId);
  const steps = useMemo<TourStep[]>(
    () => [
      {
        id: 'welcome',
        title: t('bookList.guideStep0Title'),
        content: `${t('homePage.guide.welcome', { name: session.user?.username ?? '' })}\n${t('bookList.guideStep0Content')}`,
        x: 50,
        y: 50,
      },
      { id: 'book-card', title: t('bookList.guideStep2Title'), content: t('homePage.guide.step1.description'), targetSelector: '[data-guide="book-card"]', position: 'left' },
      { id: 'delete', title: t('bookList.deleteTitle'), content: t('bookList.guideStep2ContentTrash'), targetSelector: '[data-guide="bottom-book-card"]', position: 'left' },
    ],
    [t, session.user?.username],
  );
  // Closed part way or finished, a tour is not offered again: both are recorded.
  const done = () => {
    onClose();
    complete().catch((e) => showError(messageOf(e) || t('common.unknownError')));
  };
  return <GuidedTour tourId={kFirstBookTourId} steps={steps} onClose={done} onComplete={done} />;
}
