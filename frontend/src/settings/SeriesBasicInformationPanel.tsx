// A series' name and description.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { useSeriesSettingsData } from '../data/seriesSettings';
import { useSettingsOwner, useSettingsSave } from './settingsFrame';
import { Field, inputClass, useFailure } from './ui';

export function SeriesBasicInformationPanel() {
  const owner = useSettingsOwner();
  return owner?.kind === 'series' ? <SeriesBasicInformation seriesId={owner.seriesId} /> : null;
}

function SeriesBasicInformation({ seriesId }: { seriesId: string }) {
  const { t } = useTranslation();
  const { showError, showSuccess } = useAlerts();
  const fail = useFailure();
  const data = useSeriesSettingsData(seriesId);
  const [form, setForm] = useState({ name: '', description: '' });
  const [loaded, setLoaded] = useState(false);

  useEffect(() => {
    let live = true;
    data
      .getDetail()
      .then((d) => live && setForm({ name: d?.name ?? '', description: d?.description ?? '' }))
      .catch((e) => live && fail(e, 'seriesSetting.errorLoading'))
      .finally(() => live && setLoaded(true));
    return () => {
      live = false;
    };
  }, [seriesId]);

  useSettingsSave(async () => {
    if (form.name.trim() === '') {
      showError(t('seriesBasicInformation.error.nameRequired'));
      return;
    }
    try {
      if (await data.update(form.name, form.description)) showSuccess(t('seriesBasicInformation.success.update'));
      else fail(null, 'seriesBasicInformation.error.update');
    } catch (e) {
      fail(e, 'seriesBasicInformation.error.update');
    }
  });

  return (
    <div className="flex max-w-2xl flex-col gap-4 p-6" data-loaded={String(loaded)} data-testid="series-basic-form">
      <Field label={t('seriesBasicInformation.fields.name')} htmlFor="series-name">
        <input id="series-name" className={inputClass} value={form.name} placeholder={t('seriesBasicInformation.fields.namePlaceholder')} onChange={(e) => setForm((f) => ({ ...f, name: e.target.value }))} />
      </Field>
      <Field label={t('seriesBasicInformation.fields.description')} htmlFor="series-description">
        <textarea
          id="series-description"
          rows={6}
          className={inputClass}
          value={form.description}
          placeholder={t('seriesBasicInformation.fields.descriptionPlaceholder')}
          onChange={(e) => setForm((f) => ({ ...f, description: e.target.value }))}
        />
      </Field>
    </div>
  );
}
