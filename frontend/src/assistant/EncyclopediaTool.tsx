// The encyclopedia of the right bar: search hits, then an article drawn from its wiki headings.
import { ExternalLink } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf } from '../shared/alerts';
import { useAssistantCalls, type Article, type SearchHit } from '../data/assistant';
import { articleBlocks } from './text';
import { Busy, ErrorLine, PanelFrame, SearchRow } from './ui';
import { useLookup } from './useLookup';

export function EncyclopediaTool() {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const search = useLookup<SearchHit[]>(t('encyclopediaTool.errorUnknown'));
  const [article, setArticle] = useState<Article | null>(null);
  const [articleError, setArticleError] = useState('');
  const open = async (title: string) => {
    setArticleError('');
    try {
      setArticle(await calls.encyclopediaArticle(title));
    } catch (e) {
      setArticle(null);
      setArticleError(messageOf(e) || t('encyclopediaTool.errorUnknown'));
    }
  };
  const heading = (level: number, text: string, key: number) => {
    const cls = ['', '', 'text-lg font-semibold', 'text-base font-semibold', 'text-sm font-semibold'][level];
    if (level === 2) return <h3 key={key} className={cls}>{text}</h3>;
    if (level === 3) return <h4 key={key} className={cls}>{text}</h4>;
    return <h5 key={key} className={cls}>{text}</h5>;
  };
  return (
    <PanelFrame testId="encyclopedia-tool" title={t('composerRightBar.editorComponents.encyclopedia.title')} description={t('encyclopediaTool.description')}>
      <SearchRow
        id="encyclopedia-tool-input"
        label={t('encyclopediaTool.fieldName')}
        placeholder={t('encyclopediaTool.searchPlaceholder')}
        action={t('encyclopediaTool.searchAction')}
        busy={search.busy}
        onSearch={(query) => {
          setArticle(null);
          void search.run(query, calls.encyclopediaSearch);
        }}
      />
      {search.busy && <Busy text={t('encyclopediaTool.loading')} />}
      <ErrorLine text={search.error || articleError} />
      {article ? (
        <article data-testid="encyclopedia-article" className="flex flex-col gap-2 text-sm">
          <h3 className="text-xl font-semibold">{article.title}</h3>
          {articleBlocks(article.extract ?? '').map((b, i) => (b.kind === 'heading' ? heading(b.level, b.text, i) : <p key={i}>{b.text}</p>))}
          {article.url && (
            <a href={article.url} target="_blank" rel="noopener noreferrer" className="flex items-center gap-1 text-primary underline">
              <ExternalLink size={14} />
              {t('encyclopediaTool.viewOnWikipedia')}
            </a>
          )}
        </article>
      ) : (
        search.result &&
        (search.result.length === 0 ? (
          <div data-testid="encyclopedia-no-results">
            <p className="font-semibold">{t('encyclopediaTool.noResultsTitle')}</p>
            <p className="text-sm text-text-secondary">{t('encyclopediaTool.noResultsDescription')}</p>
          </div>
        ) : (
          <ul className="flex flex-col gap-2">
            {search.result.map((hit) => (
              <li key={hit.title}>
                <button type="button" onClick={() => open(hit.title)} className="w-full rounded-md bg-background p-2 text-left hover:bg-secondary">
                  <span className="font-semibold">{hit.title}</span>
                  <span className="block text-sm text-text-secondary">{hit.snippet}</span>
                </button>
              </li>
            ))}
          </ul>
        ))
      )}
    </PanelFrame>
  );
}
