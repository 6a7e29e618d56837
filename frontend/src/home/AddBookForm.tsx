// A new book: where it is kept (the service, this machine, or both), its title and subtitle.
import { Cloud, HardDrive, RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { useLibraryData, type StorageMode } from '../data/library';
import { useOfflineMode } from '../session/OfflineMode';
import { Field, FormError, kInputClass } from './formParts';
import { DialogButtons } from './HomeDialog';
import { bookTitleError } from './library';

const kModes = [
  { id: 'server', Icon: Cloud },
  { id: 'local', Icon: HardDrive },
  { id: 'both', Icon: RefreshCw },
] as const;

export function AddBookForm(props: { onDone: () => void; onBack: () => void }) {
  const { t } = useTranslation();
  const { offlineMode } = useOfflineMode();
  const offline = offlineMode.isOffline;
  const { createBook } = useLibraryData();
  const { showError } = useAlerts();
  const [chosen, setMode] = useState<StorageMode>('server');
  const mode: StorageMode = offline ? 'local' : chosen;
  const [title, setTitle] = useState('');
  const [subTitle, setSubTitle] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    const invalid = bookTitleError(title);
    if (invalid) {
      setError(t(invalid));
      return;
    }
    setError('');
    setBusy(true);
    try {
      const created = await createBook(mode, title, subTitle);
      if (created.uploadFailed) showError(t('addNewBookForm.error.uploadFailed'));
      props.onDone();
    } catch (e) {
      showError(messageOf(e) || t('addNewBookForm.error.addingBook'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      id="add-book-form"
      className="flex flex-col gap-4"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <div role="radiogroup" className="grid grid-cols-3 gap-2">
        {kModes.map(({ id, Icon }) => {
          const disabled = offline && id !== 'local';
          const on = mode === id;
          return (
            <button
              key={id}
              type="button"
              role="radio"
              aria-checked={on}
              id={`storage-${id}`}
              disabled={disabled || busy}
              onClick={() => setMode(id)}
              className={`flex flex-col items-start gap-1 rounded-xl border p-3 text-left text-sm transition disabled:opacity-40 ${on ? 'border-primary bg-primary/10' : 'border-gray-dark bg-secondary/40 enabled:hover:border-gray'}`}
            >
              <Icon size={18} />
              <span className="font-medium">{t(`addNewBookForm.storageMode.${id}.label`)}</span>
              <span className="text-xs text-text-secondary">{t(`addNewBookForm.storageMode.${id}.description`)}</span>
            </button>
          );
        })}
      </div>
      <Field label={t('addNewBookForm.bookTitle')} htmlFor="new-book-title">
        <input id="new-book-title" className={kInputClass} value={title} placeholder={t('addNewBookForm.bookTitlePlaceholder')} onChange={(e) => setTitle(e.target.value)} disabled={busy} autoFocus />
      </Field>
      <Field label={t('addNewBookForm.subtitle')} htmlFor="new-book-subtitle">
        <input id="new-book-subtitle" className={kInputClass} value={subTitle} placeholder={t('addNewBookForm.subtitlePlaceholder')} onChange={(e) => setSubTitle(e.target.value)} disabled={busy} />
      </Field>
      <FormError id="add-book-error" text={error} />
      <DialogButtons confirmId="add-book-submit" cancel={t('common.back')} confirm={t(busy ? 'addNewBookForm.adding' : 'addNewBookForm.add')} onCancel={props.onBack} onConfirm={() => void submit()} busy={busy} submit />
    </form>
  );
}
