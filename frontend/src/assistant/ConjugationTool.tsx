// The conjugation tool of the right bar: the infinitive, then seven tenses with six persons each.
import { useTranslation } from 'react-i18next';
import { useAssistantCalls } from '../data/assistant';
import { formHasSubject, kToolPersons, kToolTenses } from './text';
import { Busy, ErrorLine, PanelFrame, SearchRow } from './ui';
import { useLookup } from './useLookup';

export function ConjugationTool() {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const { result, error, busy, run } = useLookup<Record<string, unknown>>(t('conjugationTool.errorUnknown'));
  return (
    <PanelFrame testId="conjugation-tool" title={t('composerRightBar.editorComponents.conjugation.title')} description={t('conjugationTool.description')}>
      <SearchRow
        id="conjugation-tool-input"
        label={t('conjugationTool.fieldName')}
        placeholder={t('conjugationTool.searchPlaceholder')}
        action={t('conjugationTool.searchAction')}
        busy={busy}
        onSearch={(verb) => run(verb, calls.conjugation)}
      />
      {busy && <Busy text={t('conjugationTool.loading')} />}
      <ErrorLine text={error} />
      {result && (
        <article data-testid="conjugation-tool-result" className="flex flex-col gap-3 text-sm">
          <h3 className="text-xl font-semibold">{String(result.infinitif ?? '')}</h3>
          {kToolTenses.map((tense) => {
            const forms = (result[tense] ?? {}) as Record<string, unknown>;
            return (
              <section key={tense} data-testid={`tense-${tense}`}>
                <h4 className="font-semibold text-primary">{t(`conjugationTool.tenses.${tense}`)}</h4>
                <dl className="grid grid-cols-2 gap-x-4">
                  {kToolPersons.map(([key, person]) => {
                    const form = typeof forms[key] === 'string' ? (forms[key] as string) : '';
                    return (
                      <div key={key} className="flex gap-2">
                        <dt className={formHasSubject(form, person) ? 'sr-only' : 'text-text-secondary'}>{t(`conjugationTool.persons.${person}`)}</dt>
                        <dd>{form}</dd>
                      </div>
                    );
                  })}
                </dl>
              </section>
            );
          })}
        </article>
      )}
    </PanelFrame>
  );
}
