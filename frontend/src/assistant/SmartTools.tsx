// The assistant's own dictionary, synonyms and conjugator (they answer even where generation is
// not configured: the service falls back on its reference data).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAssistantCalls } from '../data/assistant';
import { personCells } from './text';
import { Busy, ErrorLine, SearchRow } from './ui';
import { useLookup } from './useLookup';

export function SmartDictionary() {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const { result, error, busy, run } = useLookup<{ definition?: string; example?: string; literaryUsage?: string }>(t('dictionary.errorUnknown'));
  const part = (heading: string, text?: string) =>
    text ? (
      <div>
        <h4 className="font-semibold text-primary">{heading}</h4>
        <p>{text}</p>
      </div>
    ) : null;
  return (
    <div className="flex flex-col gap-3" data-testid="smart-dictionary">
      <p className="text-sm text-text-secondary">{t('dictionary.description')}</p>
      <SearchRow
        id="smart-dictionary-input"
        label={t('dictionary.fieldName')}
        placeholder={t('dictionary.searchPlaceholder')}
        action={t('dictionary.searchAction')}
        busy={busy}
        onSearch={(word) => run(word, calls.smartDictionary, t('dictionary.errorNoResponse'))}
      />
      {busy && <Busy text={t('dictionary.loading')} />}
      <ErrorLine text={error} />
      {result && (
        <article className="flex flex-col gap-2 text-sm" data-testid="smart-dictionary-result">
          {part(t('dictionary.definitionHeading'), result.definition)}
          {part(t('dictionary.exampleHeading'), result.example)}
          {part(t('dictionary.literaryUsageHeading'), result.literaryUsage)}
        </article>
      )}
    </div>
  );
}

export function SmartSynonyms() {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const [type, setType] = useState<'synonymes' | 'antonymes'>('synonymes');
  const [word, setWord] = useState('');
  const { result, error, busy, run, setError } = useLookup<{ word: string; context?: string }[]>(t('synonyms.errorUnknown'));
  const search = (text: string) => {
    if (!text.trim()) {
      setError(t('synonyms.enterWordError'));
      return;
    }
    setWord(text.trim());
    void run(text, (w) => calls.smartSynonyms(w, type), t('synonyms.errorNoResponse'));
  };
  const anto = type === 'antonymes';
  return (
    <div className="flex flex-col gap-3" data-testid="smart-synonyms">
      <p className="text-sm text-text-secondary">{t('synonyms.subheading')}</p>
      <div className="flex gap-2 text-sm">
        {(['synonymes', 'antonymes'] as const).map((k) => (
          <button key={k} type="button" onClick={() => setType(k)} className={`rounded-full px-3 py-1 ${type === k ? 'bg-primary text-white' : 'bg-secondary'}`}>
            {t(k === 'synonymes' ? 'synonyms.optionSynonyms' : 'synonyms.optionAntonyms')}
          </button>
        ))}
      </div>
      <SearchRow id="smart-synonyms-input" label={t('synonyms.heading')} placeholder={t('synonyms.inputPlaceholder')} action={t('synonyms.heading')} busy={busy} onSearch={search} />
      {busy && <Busy text={t('synonyms.loading')} />}
      <ErrorLine text={error} />
      {result &&
        (result.length === 0 ? (
          <div>
            <p className="font-semibold">{t(anto ? 'synonyms.emptyAntonymsTitle' : 'synonyms.emptySynonymsTitle')}</p>
            <p className="text-sm text-text-secondary">{t(anto ? 'synonyms.emptyAntonymsDescription' : 'synonyms.emptySynonymsDescription')}</p>
          </div>
        ) : (
          <div className="text-sm" data-testid="smart-synonyms-result">
            <h4 className="font-semibold text-primary">{t(anto ? 'synonyms.resultAntonyms' : 'synonyms.resultSynonyms', { word })}</h4>
            <ul className="flex flex-col gap-1">
              {result.map((w, i) => (
                <li key={i}>
                  <span className="font-medium">{w.word}</span>
                  {w.context && <span className="text-text-secondary"> — {w.context}</span>}
                </li>
              ))}
            </ul>
          </div>
        ))}
    </div>
  );
}

function Tense({ name, value }: { name: string; value: unknown }) {
  const { t } = useTranslation();
  if (typeof value === 'string') {
    return (
      <div className="flex gap-2">
        <span className="text-text-secondary">{name}</span>
        <span>{value}</span>
      </div>
    );
  }
  if (!value || typeof value !== 'object') return null;
  return (
    <div>
      <h5 className="font-medium">{name}</h5>
      <dl className="grid grid-cols-2 gap-x-4">
        {personCells(value as Record<string, unknown>).map((c) => (
          <div key={c.person} className="flex gap-2">
            <dt className="text-text-secondary">{t(`conjugator.persons.${c.person}`)}</dt>
            <dd>{c.form}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

export function SmartConjugator() {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const { result, error, busy, run } = useLookup<Record<string, unknown>>(t('conjugator.error.unknown'));
  return (
    <div className="flex flex-col gap-3" data-testid="smart-conjugator">
      <SearchRow
        id="smart-conjugator-input"
        label={t('conjugator.input.label')}
        placeholder={t('conjugator.input.placeholder')}
        action={t('conjugator.input.action')}
        busy={busy}
        onSearch={(verb) => run(verb, calls.smartConjugation, t('conjugator.error.noResponse'))}
      />
      {busy && <Busy text={t('conjugator.loading')} />}
      <ErrorLine text={error} />
      {!result && !busy && !error && (
        <div>
          <p className="font-semibold">{t('conjugator.welcome.title')}</p>
          <p className="text-sm text-text-secondary">{t('conjugator.welcome.description')}</p>
        </div>
      )}
      {result && (
        <article className="flex flex-col gap-3 text-sm" data-testid="smart-conjugator-result">
          {Object.entries(result).map(([mood, tenses]) => (
            <section key={mood}>
              <h4 className="font-semibold capitalize text-primary">{mood}</h4>
              {tenses && typeof tenses === 'object'
                ? Object.entries(tenses as Record<string, unknown>).map(([tense, value]) => <Tense key={tense} name={tense} value={value} />)
                : <Tense name={mood} value={tenses} />}
            </section>
          ))}
        </article>
      )}
    </div>
  );
}
