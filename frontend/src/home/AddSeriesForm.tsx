// A new series: its name, an optional description and the books it gathers.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { useLibraryData } from '../data/library';
import { Field, FormError, kInputClass } from './formParts';
import { DialogButtons } from './HomeDialog';
import { seriesNameError } from './library';

export function AddSeriesForm(props: { onDone: () => void; onBack: () => void }) {
  const { t } = useTranslation();
  const { createSeries, seriesCandidates } = useLibraryData();
  const { showError, showSuccess } = useAlerts();
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const books = seriesCandidates();

  const submit = async () => {
    const invalid = seriesNameError(name);
    if (invalid) {
      setError(t(invalid));
      return;
    }
    setError('');
    setBusy(true);
    try {
      await createSeries(name, description, chosen);
      showSuccess(t('addNewSeriesForm.success'));
      props.onDone();
    } catch (e) {
      showError(messageOf(e) || t('addNewSeriesForm.error.addingSeries'));
    } finally {
      setBusy(false);
    }
  };
  const toggle = (id: string) => setChosen((c) => (c.includes(id) ? c.filter((x) => x !== id) : [...c, id]));

  return (
    <form
      id="add-series-form"
      className="flex flex-col gap-4"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <Field label={t('addNewSeriesForm.name')} htmlFor="new-series-name">
        <input id="new-series-name" className={kInputClass} value={name} placeholder={t('addNewSeriesForm.namePlaceholder')} onChange={(e) => setName(e.target.value)} disabled={busy} autoFocus />
      </Field>
      <Field label={t('addNewSeriesForm.description')} htmlFor="new-series-description" hint={t('addNewSeriesForm.optional')}>
        <textarea id="new-series-description" rows={3} className={kInputClass} value={description} placeholder={t('addNewSeriesForm.descriptionPlaceholder')} onChange={(e) => setDescription(e.target.value)} disabled={busy} />
      </Field>
      <div className="flex flex-col gap-2 text-sm">
        <div className="flex justify-between text-text-secondary">
          <span>{t('addNewSeriesForm.selectBooks')}</span>
          <span>{t('addNewSeriesForm.selected', { count: chosen.length })}</span>
        </div>
        {books.length === 0 ? (
          <p className="text-text-dimmed">{t('addNewSeriesForm.noBooks')}</p>
        ) : (
          <ul id="new-series-books" className="flex max-h-48 flex-col gap-1 overflow-y-auto rounded-lg border border-gray-dark p-2">
            {books.map((b) => (
              <li key={b.id}>
                <label className="flex items-center gap-3 rounded px-2 py-1 hover:bg-secondary">
                  <input type="checkbox" data-testid="series-book" data-book-id={b.id} checked={chosen.includes(b.id)} onChange={() => toggle(b.id)} disabled={busy} className="accent-primary" />
                  <span className="truncate">{b.title}</span>
                </label>
              </li>
            ))}
          </ul>
        )}
      </div>
      <FormError id="add-series-error" text={error} />
      <DialogButtons confirmId="add-series-submit" cancel={t('common.back')} confirm={t(busy ? 'addNewSeriesForm.adding' : 'addNewSeriesForm.add')} onCancel={props.onBack} onConfirm={() => void submit()} busy={busy} />
    </form>
  );
}
