// Ideas for what comes next, drawn from the open chapter.
import { Lightbulb } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useCurrentBook, useCurrentChapter, useSharedEditor } from '../shared/bookContext';
import { useAssistantCalls, type Idea } from '../data/assistant';
import { failureText } from './streamRun';
import { htmlToText } from './text';
import { Busy, ErrorLine, buttonClass, inputClass } from './ui';

export function Inspiration() {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const { book } = useCurrentBook();
  const { chapter } = useCurrentChapter();
  const { editor } = useSharedEditor();
  const [prompt, setPrompt] = useState('');
  const [ideas, setIdeas] = useState<Idea[] | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const inspire = async () => {
    if (!prompt.trim()) return setError(t('inspireMe.emptyPromptError'));
    if (!book) return setError(t('inspireMe.error.noBook'));
    if (!chapter) return setError(t('inspireMe.error.noChapter'));
    const html = (editor as { getHTML?: () => string } | null)?.getHTML?.() ?? '';
    setBusy(true);
    setError('');
    try {
      const found = await calls.inspire({ prompt, bookId: book.bookId, chapterOrder: chapter.chapterOrder, currentContent: htmlToText(html) });
      if (found === null) {
        setIdeas(null);
        setError(t('inspireMe.error.unknown'));
      } else setIdeas(found);
    } catch (e) {
      setIdeas(null);
      const text = failureText(e);
      if (text !== null) setError(text || t('inspireMe.error.unknown'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex flex-col gap-3" data-testid="inspiration">
      <label className="flex flex-col gap-1 text-sm text-text-secondary">
        {t('inspireMe.fieldName')}
        <textarea id="inspiration-prompt" value={prompt} onChange={(e) => setPrompt(e.target.value)} placeholder={t('inspireMe.inputPlaceholder')} rows={3} className={inputClass} />
      </label>
      <button id="inspiration-go" type="button" disabled={busy} onClick={inspire} className={buttonClass}>
        <Lightbulb size={16} />
        {t('inspireMe.actionLabel')}
      </button>
      {busy && <Busy text={t('inspireMe.loading')} />}
      <ErrorLine text={error} />
      {ideas === null && !busy && !error && (
        <div>
          <p className="font-semibold">{t('inspireMe.emptyHeading')}</p>
          <p className="text-sm text-text-secondary">{t('inspireMe.emptyDescription')}</p>
        </div>
      )}
      {ideas && (
        <div className="flex flex-col gap-2" data-testid="inspiration-ideas">
          <h3 className="font-semibold">{t('inspireMe.resultHeading')}</h3>
          {ideas.map((idea, i) => (
            <article key={i} className="rounded-md bg-background p-3 text-sm">
              <p className="font-medium">{idea.idea}</p>
              <h4 className="mt-2 text-xs font-semibold uppercase text-primary">{t('inspireMe.justificationHeading')}</h4>
              <p className="text-text-secondary">{idea.reason}</p>
              <h4 className="mt-2 text-xs font-semibold uppercase text-primary">{t('inspireMe.linkHeading')}</h4>
              <p className="text-text-secondary">{idea.relatedTo}</p>
            </article>
          ))}
        </div>
      )}
    </div>
  );
}
