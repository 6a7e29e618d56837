// The ghostwriter of the draft version: Lumora writes a passage of the chosen length and kind,
// previewed as it streams, then appended to the chapter.
import { Download, PenLine } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { useCurrentBook, useCurrentChapter, useSharedEditor } from '../shared/bookContext';
import { useAssistantCalls } from '../data/assistant';
import { positionTypes } from '../settings/assistantChoices';
import { useAssistantOffered } from './offered';
import { documentToText } from './text';
import { TextPreview } from './TextPreview';
import { GenerationSwitches, TagPickers, UnavailableNotice, buttonClass, inputClass, kNoTags, type BookTagLists } from './ui';
import { useGeneration } from './useGeneration';
import { useTagOptions } from './useTagOptions';

// The type list's labels, by value (the value is what the service takes).
const kPositionKeys = ['continuation', 'beginning', 'end', 'introduction', 'ending'] as const;

export function GhostwriterPanel() {
  const { t } = useTranslation();
  const offered = useAssistantOffered();
  const { book } = useCurrentBook();
  const { chapter } = useCurrentChapter();
  const { editor } = useSharedEditor();
  const calls = useAssistantCalls();
  const { showError, showSuccess } = useAlerts();
  const options = useTagOptions(book?.bookId ?? null, (m) => showError(m || t('vizezUvadad.tags.unknownError')));
  const [minWords, setMinWords] = useState(500);
  const [maxWords, setMaxWords] = useState(1000);
  const [positionType, setPositionType] = useState(0);
  const [tone, setTone] = useState('');
  const [directive, setDirective] = useState('');
  const [tags, setTags] = useState<BookTagLists>(kNoTags);
  const [flags, setFlags] = useState({ explicit: false, smart: false });
  const [previewing, setPreviewing] = useState(false);
  const generation = useGeneration('lumora/vizezuvadad/generate', {
    aborted: t('vizezUvadad.abortSuccess'),
    parseError: t('vizezUvadad.errorProcessingData'),
    failed: t('vizezUvadad.errorGenerate'),
  });

  if (!offered || !book) return null;

  const importPrompt = async () => {
    if (!chapter) return;
    try {
      const text = documentToText(await calls.promptVersion(book.bookId, chapter.chapterId));
      if (!text) return showError(t('vizezUvadad.noContentFound'));
      setDirective(text);
      showSuccess(t('vizezUvadad.successImport'));
    } catch (e) {
      showError(messageOf(e) || t('vizezUvadad.errorUnknownImport'));
    }
  };

  const generate = () => {
    const content = (editor as { getText?: (o?: { blockSeparator?: string }) => string } | null)?.getText?.({ blockSeparator: '\n\n' }) ?? '';
    setPreviewing(true);
    generation.start({
      bookId: book.bookId,
      minWords,
      maxWords,
      toneAtmosphere: tone,
      directive,
      positionType,
      content,
      tags,
      useExplicit: flags.explicit,
      useSmart: flags.smart,
    });
  };

  return (
    <section data-testid="ghostwriter-panel" className="flex flex-col gap-3 p-4 text-sm text-text-primary">
      <header>
        <h2 className="text-lg font-semibold">{t('vizezUvadad.title')}</h2>
        <p className="text-text-secondary">{t('vizezUvadad.description')}</p>
      </header>
      <UnavailableNotice />
      <fieldset className="flex gap-2">
        <legend className="mb-1 text-text-secondary">{t('vizezUvadad.length')}</legend>
        <label className="flex min-w-0 flex-1 flex-col gap-1">
          {t('vizezUvadad.minimum')}
          <input type="number" min={1} value={minWords} onChange={(e) => setMinWords(Number(e.target.value))} className={`${inputClass} w-full min-w-0`} />
        </label>
        <label className="flex min-w-0 flex-1 flex-col gap-1">
          {t('vizezUvadad.maximum')}
          <input type="number" min={1} value={maxWords} onChange={(e) => setMaxWords(Number(e.target.value))} className={`${inputClass} w-full min-w-0`} />
        </label>
      </fieldset>
      <label className="flex flex-col gap-1">
        {t('vizezUvadad.type')}
        <select value={positionType} onChange={(e) => setPositionType(Number(e.target.value))} className={inputClass}>
          {positionTypes.map((p) => (
            <option key={p.value} value={p.value}>
              {t(`vizezUvadad.positions.${kPositionKeys[p.value]}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="flex flex-col gap-1">
        {t('vizezUvadad.toneAtmosphere')}
        <input value={tone} onChange={(e) => setTone(e.target.value)} placeholder={t('vizezUvadad.tonePlaceholder')} className={inputClass} />
      </label>
      <label className="flex flex-col gap-1">
        <span className="flex items-center justify-between">
          {t('vizezUvadad.directive')}
          <button type="button" onClick={importPrompt} className="flex items-center gap-1 text-xs text-primary hover:underline">
            <Download size={12} />
            {t('vizezUvadad.importPrompt')}
          </button>
        </span>
        <textarea id="ghostwriter-directive" rows={4} value={directive} onChange={(e) => setDirective(e.target.value)} placeholder={t('vizezUvadad.directivePlaceholder')} className={inputClass} />
      </label>
      <TagPickers options={options} chosen={tags} onChange={setTags} />
      <GenerationSwitches explicit={flags.explicit} smart={flags.smart} onChange={setFlags} />
      <button id="ghostwriter-generate" type="button" disabled={generation.generating} onClick={generate} className={buttonClass}>
        <PenLine size={16} />
        {generation.generating ? t('vizezUvadad.generating') : t('vizezUvadad.generate')}
      </button>
      {previewing && (
        <TextPreview
          text={generation.text}
          generating={generation.generating}
          incomplete={generation.incomplete}
          stopText={t('vizezUvadad.stop')}
          insertedText={t('vizezUvadad.successInsert')}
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
