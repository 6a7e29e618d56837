// The dictionary of the right bar: a word's definitions grouped by part of speech.
import { useTranslation } from 'react-i18next';
import { useAssistantCalls, type ToolDefinitionAnswer } from '../data/assistant';
import { groupDefinitions } from './text';
import { Busy, ErrorLine, PanelFrame, SearchRow } from './ui';
import { useLookup } from './useLookup';

export function DictionaryTool() {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const { result, error, busy, run } = useLookup<ToolDefinitionAnswer>(t('dictionaryTool.errorUnknown'));
  return (
    <PanelFrame testId="dictionary-tool" title={t('composerRightBar.editorComponents.dictionary.title')} description={t('dictionaryTool.description')}>
      <SearchRow
        id="dictionary-tool-input"
        label={t('dictionaryTool.fieldName')}
        placeholder={t('dictionaryTool.searchPlaceholder')}
        action={t('dictionaryTool.searchAction')}
        busy={busy}
        onSearch={(word) => run(word, calls.dictionaryWord)}
      />
      {busy && <Busy text={t('dictionaryTool.loading')} />}
      <ErrorLine text={error} />
      {result && (
        <article data-testid="dictionary-tool-result" className="flex flex-col gap-2">
          <h3 className="text-xl font-semibold">
            {result.word}
            {result.gender && <span className="ml-2 text-sm italic text-text-secondary">{result.gender}</span>}
          </h3>
          {result.pronunciation && <p className="text-sm text-text-secondary">[{result.pronunciation}]</p>}
          {(result.definitions ?? []).length === 0 && (
            <p data-testid="dictionary-tool-no-definition" className="text-sm text-text-secondary">
              {t('dictionaryTool.noDefinition')}
            </p>
          )}
          {groupDefinitions(result.definitions ?? []).map((group, i) => (
            <div key={i}>
              {group.pos && <h4 className="text-sm font-semibold uppercase text-primary">{group.pos}</h4>}
              <ol className="list-decimal pl-5 text-sm">
                {group.items.map((d, j) => (
                  <li key={d.definitionId ?? j}>{d.definition}</li>
                ))}
              </ol>
            </div>
          ))}
        </article>
      )}
    </PanelFrame>
  );
}
