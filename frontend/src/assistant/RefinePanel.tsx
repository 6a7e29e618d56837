// Refining the chapter (offered in the corrector panel of the refine version): tone, tags,
// specifications and the two switches; the refined text streams into the preview.
import { Sparkles } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { useCurrentBook, useCurrentChapter } from '../shared/bookContext';
import { useAssistantOffered } from './offered';
import { counterTone, kPromptGuide } from './text';
import { TextPreview } from './TextPreview';
import { GenerationSwitches, TagPickers, UnavailableNotice, buttonClass, inputClass, kNoTags, type BookTagLists } from './ui';
import { useGeneration } from './useGeneration';
import { useTagOptions } from './useTagOptions';

const kCounterColour = { normal: 'text-text-secondary', warning: 'text-warning', error: 'text-error' } as const;

export function RefinePanel() {
  const { t } = useTranslation();
  const offered = useAssistantOffered();
  const { book } = useCurrentBook();
  const { chapter } = useCurrentChapter();
  const { showError } = useAlerts();
  const options = useTagOptions(book?.bookId ?? null, (m) => showError(m || t('vizezUvadad.tags.unknownError')));
  const [tone, setTone] = useState('');
  const [prompt, setPrompt] = useState('');
  const [tags, setTags] = useState<BookTagLists>(kNoTags);
  const [flags, setFlags] = useState({ explicit: false, smart: false });
  const [previewing, setPreviewing] = useState(false);
  const generation = useGeneration('lumora/refine', {
    aborted: t('draftCompanion.abortSuccess'),
    parseError: t('draftCompanion.sseParsingError'),
    failed: t('draftCompanion.errorRefineDraft'),
  });
  if (!offered || !book || !chapter) return null;

  const refine = () => {
    setPreviewing(true);
    generation.start({
      chapterId: chapter.chapterId,
      bookId: book.bookId,
      toneAndAtmosphere: tone,
      advancedPrompt: prompt,
      tags,
      useExplicit: flags.explicit,
      useSmart: flags.smart,
    });
  };

  return (
    <section data-testid="refine-form" className="flex flex-col gap-3 text-sm text-text-primary">
      <UnavailableNotice />
      <label className="flex flex-col gap-1">
        {t('vizezUvadad.toneAtmosphere')}
        <input value={tone} onChange={(e) => setTone(e.target.value)} placeholder={t('vizezUvadad.tonePlaceholder')} className={inputClass} />
      </label>
      <TagPickers options={options} chosen={tags} onChange={setTags} />
      <label className="flex flex-col gap-1">
        Spécifications
        <textarea id="refine-specifications" rows={4} value={prompt} onChange={(e) => setPrompt(e.target.value)} className={inputClass} />
        <span data-testid="refine-counter" className={`self-end text-xs ${kCounterColour[counterTone(prompt.length)]}`}>
          {prompt.length} / {kPromptGuide}
        </span>
      </label>
      <GenerationSwitches explicit={flags.explicit} smart={flags.smart} onChange={setFlags} />
      <button id="refine-go" type="button" disabled={generation.generating} onClick={refine} className={buttonClass}>
        <Sparkles size={16} />
        {generation.generating ? t('draftCompanion.refining') : t('draftCompanion.refine')}
      </button>
      {previewing && (
        <TextPreview
          text={generation.text}
          generating={generation.generating}
          incomplete={generation.incomplete}
          stopText={t('vizezUvadad.stop')}
          insertedText={t('draftCompanion.successInsert')}
          onStop={generation.stop}
          onRefresh={generation.refresh}
          onClose={() => {
            generation.reset();
            setPreviewing(false);
          }}
        />
      )}
    </section>
  );
}
