// A book's writing guideline: ten free texts, loaded when the panel opens and saved together.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { useCurrentBook } from '../shared/bookContext';
import type { GuidelineProps } from '../api/commands';
import { isFailure } from '../data/path';
import { useBookSettingsData } from '../data/bookSettings';
import { useSettingsSave } from './settingsFrame';
import { Field, inputClass, useFailure } from './ui';

export const kGuidelineFields = [
  'tone',
  'atmosphere',
  'writingStyle',
  'themes',
  'symbolism',
  'motifs',
  'narrativeVoice',
  'pacing',
  'intendedAudience',
  'keyMessages',
] as const satisfies readonly (keyof GuidelineProps)[];

const empty = Object.fromEntries(kGuidelineFields.map((k) => [k, ''])) as unknown as GuidelineProps;

export function GuidelinePanel() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const { showSuccess } = useAlerts();
  const fail = useFailure();
  const data = useBookSettingsData();
  const [guideline, setGuideline] = useState<GuidelineProps>(empty);
  const [loaded, setLoaded] = useState(false);
  const bookId = book?.bookId;

  useEffect(() => {
    if (!bookId) return;
    let live = true;
    data
      .getGuideline(bookId)
      .then((g) => live && setGuideline({ ...empty, ...Object.fromEntries(Object.entries(g ?? {}).filter(([, v]) => typeof v === 'string')) }))
      .catch((e) => live && fail(e, 'guideLineSetting.errorUnknown'))
      .finally(() => live && setLoaded(true));
    return () => {
      live = false;
    };
    // Loaded once per opening of the panel.
  }, [bookId]);

  useSettingsSave(async () => {
    if (!bookId) return;
    try {
      if (isFailure(await data.saveGuideline({ bookId, ...guideline }))) fail(null, 'guideLineSetting.saveError');
      else showSuccess(t('guideLineSetting.saveSuccess'));
    } catch (e) {
      fail(e, 'guideLineSetting.saveError');
    }
  });

  return (
    <div className="grid grid-cols-2 gap-4 p-6" data-loaded={String(loaded)} data-testid="guideline-form">
      {kGuidelineFields.map((key) => (
        <Field key={key} label={t(`guideLineSetting.${key}`)} htmlFor={`guideline-${key}`}>
          <textarea
            id={`guideline-${key}`}
            rows={3}
            className={inputClass}
            value={guideline[key]}
            placeholder={t(`guideLineSetting.${key}Placeholder`)}
            onChange={(e) => setGuideline((g) => ({ ...g, [key]: e.target.value }))}
          />
        </Field>
      ))}
    </div>
  );
}
