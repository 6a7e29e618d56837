// Synonyms and antonyms of the right bar, each list joined with ", ".
import { useTranslation } from 'react-i18next';
import { useAssistantCalls, type ToolSynonymsAnswer } from '../data/assistant';
import { Busy, ErrorLine, PanelFrame, SearchRow } from './ui';
import { useLookup } from './useLookup';

export function SynonymsTool() {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const { result, error, busy, run } = useLookup<ToolSynonymsAnswer>(t('synonymsTool.errorUnknown'));
  const line = (words: string[] | undefined, none: string) => (words && words.length > 0 ? words.join(', ') : none);
  return (
    <PanelFrame testId="synonyms-tool" title={t('composerRightBar.editorComponents.synonyms.title')} description={t('synonymsTool.description')}>
      <SearchRow
        id="synonyms-tool-input"
        label={t('synonymsTool.fieldName')}
        placeholder={t('synonymsTool.searchPlaceholder')}
        action={t('synonymsTool.searchAction')}
        busy={busy}
        onSearch={(word) => run(word, calls.synonyms)}
      />
      {busy && <Busy text={t('synonymsTool.loading')} />}
      <ErrorLine text={error} />
      {result && (
        <article data-testid="synonyms-tool-result" className="flex flex-col gap-3 text-sm">
          <h3 className="text-xl font-semibold">{result.word}</h3>
          <div>
            <h4 className="font-semibold text-primary">{t('synonymsTool.synonymsHeading')}</h4>
            <p data-testid="synonyms-list">{line(result.synonyms, t('synonymsTool.noSynonyms'))}</p>
          </div>
          <div>
            <h4 className="font-semibold text-primary">{t('synonymsTool.antonymsHeading')}</h4>
            <p data-testid="antonyms-list">{line(result.antonyms, t('synonymsTool.noAntonyms'))}</p>
          </div>
        </article>
      )}
    </PanelFrame>
  );
}
