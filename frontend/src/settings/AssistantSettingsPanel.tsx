// The book's assistant settings, kept on the service only: the ghost writer's advanced instruction,
// and the assistant guideline with its four fixed choices. Shown only while the assistant is on.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { useCurrentBook } from '../shared/bookContext';
import { isFailure } from '../data/path';
import { useBookSettingsData } from '../data/bookSettings';
import { useSession } from '../session/SessionContext';
import { choicesForLevel, dialogueTypes, languages, narrativeTypes, offeredWith, verbTenses, type Choice } from './assistantChoices';
import { useSettingsSave } from './settingsFrame';
import { Field, inputClass, useFailure, type TextKey } from './ui';

interface AssistantGuideline {
  plotSummary: string;
  toneAtmosphere: string;
  themes: string;
  verbTense: number;
  narrativeType: number;
  dialogueType: number;
  language: number;
}

const emptyGuideline: AssistantGuideline = { plotSummary: '', toneAtmosphere: '', themes: '', verbTense: 0, narrativeType: 0, dialogueType: 0, language: 0 };

type Tab = 'ghostwriter' | 'guideline';

export function AssistantSettingsPanel() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const { session } = useSession();
  const { showSuccess } = useAlerts();
  const fail = useFailure();
  const data = useBookSettingsData();
  const [tab, setTab] = useState<Tab>('ghostwriter');
  const [prompt, setPrompt] = useState('');
  const [guideline, setGuideline] = useState<AssistantGuideline>(emptyGuideline);
  const bookId = book?.bookId;
  const on = book !== null && book.lumoraEnabled !== false;
  const level = String((session.user as { writingLevel?: unknown } | null)?.writingLevel ?? '');

  useEffect(() => {
    if (!bookId || !on) return;
    let live = true;
    data
      .getAdvancedPrompt(bookId)
      .then((p) => live && setPrompt(p))
      .catch((e) => live && fail(e, 'lumoraSetting.unknownError'));
    data
      .getAssistantGuideline(bookId)
      .then(
        (g) =>
          live &&
          g &&
          setGuideline({
            plotSummary: g.globalResume ?? '',
            toneAtmosphere: g.atmosphere ?? '',
            themes: g.themes ?? '',
            verbTense: g.verbeTense ?? 0,
            narrativeType: g.narrativeType ?? 0,
            dialogueType: g.dialogueType ?? 0,
            language: g.langue ?? 0,
          }),
      )
      .catch((e) => live && fail(e, 'lumoraSetting.unknownError'));
    return () => {
      live = false;
    };
    // Loaded once per opening of the panel, or when the assistant is switched on.
  }, [bookId, on]);

  useSettingsSave(async () => {
    if (!bookId || !on) return;
    try {
      const answer =
        tab === 'ghostwriter' ? await data.saveAdvancedPrompt(bookId, prompt) : await data.saveAssistantGuideline({ bookId, ...guideline });
      if (isFailure(answer)) fail(null, 'lumoraSetting.saveError');
      else showSuccess(t('lumoraSetting.saveSuccess'));
    } catch (e) {
      fail(e, 'lumoraSetting.saveError');
    }
  });

  if (!book) return null;
  if (!on) {
    return (
      <div className="flex flex-col gap-2 p-6" data-testid="lumora-off">
        <p className="font-medium">{t('lumoraSetting.enableLumora')}</p>
        <p className="text-sm text-text-secondary">{t('lumoraSetting.enableDescription')}</p>
      </div>
    );
  }

  const select = (key: 'verbTense' | 'narrativeType' | 'dialogueType' | 'language', choices: Choice[]) => (
    <select
      id={`lumora-${key}`}
      className={inputClass}
      value={guideline[key]}
      onChange={(e) => setGuideline((g) => ({ ...g, [key]: Number(e.target.value) }))}
    >
      {choices.map((c) => (
        <option key={c.value} value={c.value}>
          {c.label}
        </option>
      ))}
    </select>
  );
  const text = (key: 'plotSummary' | 'toneAtmosphere' | 'themes', placeholderKey: TextKey, rows: number) => (
    <textarea
      id={`lumora-${key}`}
      rows={rows}
      className={inputClass}
      value={guideline[key]}
      placeholder={t(placeholderKey)}
      onChange={(e) => setGuideline((g) => ({ ...g, [key]: e.target.value }))}
    />
  );

  return (
    <div className="flex flex-col gap-4 p-6">
      <div className="flex gap-1 self-start rounded-lg bg-secondary p-1" role="tablist">
        {(['ghostwriter', 'guideline'] as const).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`lumora-tab-${id}`}
            aria-selected={tab === id}
            onClick={() => setTab(id)}
            className={`rounded-md px-4 py-1.5 text-sm ${tab === id ? 'bg-tertiary font-medium text-text-primary shadow' : 'text-text-secondary'}`}
          >
            {id === 'ghostwriter' ? 'VizezUvadad' : t('guideLineSetting.lumora')}
          </button>
        ))}
      </div>
      {tab === 'ghostwriter' ? (
        <Field label={t('lumoraSetting.advancedPrompt')} htmlFor="lumora-advanced-prompt">
          <p className="text-xs text-text-dimmed">{t('lumoraSetting.advancedPromptDescription')}</p>
          <textarea
            id="lumora-advanced-prompt"
            rows={10}
            className={inputClass}
            value={prompt}
            placeholder={t('lumoraSetting.advancedPromptPlaceholder')}
            onChange={(e) => setPrompt(e.target.value)}
          />
        </Field>
      ) : (
        <div className="grid grid-cols-2 gap-4">
          <div className="col-span-2">
            <Field label={t('guideLineSetting.plotSummary')} htmlFor="lumora-plotSummary">
              {text('plotSummary', 'guideLineSetting.plotSummaryPlaceholder', 4)}
            </Field>
          </div>
          <Field label={t('guideLineSetting.toneAtmosphere')} htmlFor="lumora-toneAtmosphere">
            {text('toneAtmosphere', 'guideLineSetting.toneAtmospherePlaceholder', 3)}
          </Field>
          <Field label={t('guideLineSetting.themes')} htmlFor="lumora-themes">
            {text('themes', 'guideLineSetting.themesPlaceholderLumora', 3)}
          </Field>
          <Field label={t('guideLineSetting.verbTense')} htmlFor="lumora-verbTense">
            {select('verbTense', verbTenses)}
          </Field>
          <Field label={t('guideLineSetting.narrativeType')} htmlFor="lumora-narrativeType">
            {select('narrativeType', offeredWith(choicesForLevel('narrative', level), guideline.narrativeType, narrativeTypes))}
          </Field>
          <Field label={t('guideLineSetting.dialogueType')} htmlFor="lumora-dialogueType">
            {select('dialogueType', offeredWith(choicesForLevel('dialogue', level), guideline.dialogueType, dialogueTypes))}
          </Field>
          <Field label={t('guideLineSetting.language')} htmlFor="lumora-language">
            {select('language', languages)}
          </Field>
        </div>
      )}
    </div>
  );
}
