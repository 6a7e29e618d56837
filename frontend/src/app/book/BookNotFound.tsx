// What a book route shows when its book cannot be opened (a stale address, a book deleted on
// another machine): what happened and the way back to the library.
import { Library } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';

export function BookNotFound({ message }: { message?: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <div id="book-not-found" className="flex flex-1 flex-col items-center justify-center gap-4 p-8 text-center">
      <h1 className="font-display text-3xl">{t('controllerBar.bookNotFound')}</h1>
      <p className="max-w-md text-text-secondary">{message || t('controllerBar.bookNotFoundDescription')}</p>
      <button
        type="button"
        id="book-not-found-home"
        onClick={() => navigate('/', { replace: true })}
        className="flex items-center gap-2 rounded-lg bg-primary px-4 py-2 text-white"
      >
        <Library size={16} />
        {t('controllerBar.backToLibrary')}
      </button>
    </div>
  );
}
