// The short-story generator (opened from the forms that add a work): four tabs of choices, the
// story streaming into the result tab, and saving it as a work.
import { Square, RefreshCw, Save, Wand2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { isFailure } from '../data/path';
import { useAssistantCalls } from '../data/assistant';
import { useSession } from '../session/SessionContext';
import {
  applyStoryPreset,
  authorLevels,
  choicesForLevel,
  dialogueTypes,
  languages,
  narrativeTypes,
  offeredWith,
  verbTenses,
  type Choice,
} from '../settings/assistantChoices';
import { runGeneration, type GenerationRun } from './streamRun';
import { storyParagraphs, wordCount } from './text';
import { Dialog, GenerationSwitches, IncompleteNotice, UnavailableNotice, buttonClass, inputClass, quietButtonClass } from './ui';

type Tab = 'basics' | 'structure' | 'atmosphere' | 'result';
const kTabs: Tab[] = ['basics', 'structure', 'atmosphere', 'result'];

interface StoryForm {
  authorLevel: number;
  theme: number;
  language: number;
  wordsCount: number;
  verbTense: number;
  narrativeType: number;
  dialogueType: number;
  directives: string;
  tone: string;
  atmosphere: string;
  characters: string;
  explicit: boolean;
  smart: boolean;
}

function Select({ label, value, choices, onChange, testId }: { label: string; value: number; choices: Choice[]; onChange: (v: number) => void; testId: string }) {
  return (
    <label className="flex flex-col gap-1 text-sm">
      {label}
      <select data-testid={testId} value={value} onChange={(e) => onChange(Number(e.target.value))} className={inputClass}>
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function ShortStoryGenerator({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { session } = useSession();
  const calls = useAssistantCalls();
  const { showError, showInfo } = useAlerts();
  const user = (session.user ?? {}) as { writingLevel?: unknown; writingLang?: unknown };
  const [form, setForm] = useState<StoryForm>({
    authorLevel: Number(user.writingLevel) || 0,
    theme: 0,
    language: Number(user.writingLang) || 0,
    wordsCount: 500,
    verbTense: 0,
    narrativeType: 0,
    dialogueType: 0,
    directives: '',
    tone: '',
    atmosphere: '',
    characters: '',
    explicit: false,
    smart: false,
  });
  const [tab, setTab] = useState<Tab>('basics');
  const [story, setStory] = useState('');
  const [title, setTitle] = useState('');
  const [generating, setGenerating] = useState(false);
  const [incomplete, setIncomplete] = useState(false);
  const [hasResult, setHasResult] = useState(false);
  const [saving, setSaving] = useState(false);
  const run = useRef<GenerationRun | null>(null);
  useEffect(() => () => run.current?.cancel(), []);

  const set = <K extends keyof StoryForm>(key: K, value: StoryForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const level = form.authorLevel;
  const themes = choicesForLevel('theme', level);
  const narratives = offeredWith(choicesForLevel('narrative', level), form.narrativeType, narrativeTypes);
  const dialogues = offeredWith(choicesForLevel('dialogue', level), form.dialogueType, dialogueTypes);

  const chooseTheme = (theme: number) =>
    setForm((f) => {
      const filled = applyStoryPreset(
        { tone: f.tone, atmosphere: f.atmosphere, verbTense: f.verbTense, narrativeType: f.narrativeType, dialogueType: f.dialogueType },
        theme,
      );
      return { ...f, ...filled, theme };
    });

  const generate = () => {
    run.current?.cancel();
    setTab('result');
    setStory('');
    setTitle('');
    setHasResult(true);
    setIncomplete(false);
    setGenerating(true);
    let acc = '';
    const body = {
      authorLevel: String(form.authorLevel),
      tone: form.tone,
      atmosphere: form.atmosphere,
      verbTense: form.verbTense,
      person: form.narrativeType,
      characters: form.characters,
      language: form.language,
      dialogueType: form.dialogueType,
      directives: form.directives,
      wordsCount: form.wordsCount,
      useExplicit: form.explicit,
      useSmart: form.smart,
    };
    const current = runGeneration(() => calls.stream('lumora/generate/short', body), {
      onEvent: (event) => {
        if (typeof event.content === 'string' && event.content !== 'starting') {
          acc += event.content;
          setStory(acc);
        }
        if (typeof event.title === 'string' && event.title) setTitle(event.title);
      },
      onParseError: () => showError(t('shortStoryGenerator.result.parsingError')),
    });
    run.current = current;
    void current.done.then((end) => {
      if (run.current !== current) return;
      run.current = null;
      setGenerating(false);
      if (end.kind === 'stopped') showInfo(t('shortStoryGenerator.result.abortSuccess'));
      else if (end.kind === 'whole' && acc === '') showError(t('shortStoryGenerator.result.noResponse'));
      else if (end.kind === 'broken') {
        setIncomplete(true);
        if (end.message !== null) showError(end.message || t('shortStoryGenerator.result.unknownError'));
      }
    });
  };

  const shownTitle = title || t('shortStoryGenerator.result.title');
  const paragraphs = storyParagraphs(story);
  const save = async () => {
    setSaving(true);
    try {
      const content = { type: 'doc', content: paragraphs.map((p) => ({ type: 'paragraph', content: [{ type: 'text', text: p }] })) };
      const answer = await calls.saveShortStory({
        title: shownTitle,
        resume: '',
        content,
        wordCount: wordCount(story),
        tone: form.tone,
        atmosphere: form.atmosphere,
        verbTense: form.verbTense,
        language: form.language,
        dialogueType: form.dialogueType,
        person: form.narrativeType,
        authorLevel: String(form.authorLevel || Number(user.writingLevel) || 0),
      });
      if (isFailure(answer)) showError(t('shortStoryGenerator.result.saveError'));
      else onClose();
    } catch (e) {
      showError(messageOf(e) || t('shortStoryGenerator.result.unknownError'));
    } finally {
      setSaving(false);
    }
  };

  const tabs = kTabs.filter((k) => k !== 'result' || generating || hasResult);
  const index = kTabs.indexOf(tab);
  return (
    <Dialog testId="short-story-generator" title={t('shortStoryGenerator.title')} onClose={onClose} wide>
      <UnavailableNotice />
      <nav className="flex gap-1 text-sm">
        {tabs.map((k) => (
          <button key={k} type="button" data-testid={`story-tab-${k}`} onClick={() => setTab(k)} className={`rounded-full px-3 py-1 ${tab === k ? 'bg-primary text-white' : 'bg-secondary'}`}>
            {t(`shortStoryGenerator.tabs.${k}`)}
          </button>
        ))}
      </nav>
      <div className="h-1 w-full rounded bg-secondary">
        <div className="h-1 rounded bg-primary" style={{ width: `${(index + 1) * 25}%` }} />
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto">
        {tab === 'basics' && (
          <>
            <Select testId="story-level" label={t('shortStoryGenerator.fields.complexity')} value={form.authorLevel} choices={authorLevels} onChange={(v) => set('authorLevel', v)} />
            <Select testId="story-theme" label={t('shortStoryGenerator.fields.preset')} value={form.theme} choices={themes} onChange={chooseTheme} />
            <Select testId="story-language" label={t('shortStoryGenerator.fields.language')} value={form.language} choices={languages} onChange={(v) => set('language', v)} />
            <label className="flex flex-col gap-1 text-sm">
              {t('shortStoryGenerator.fields.wordCount')}
              <input type="number" min={50} value={form.wordsCount} onChange={(e) => set('wordsCount', Number(e.target.value))} className={inputClass} />
            </label>
          </>
        )}
        {tab === 'structure' && (
          <>
            <Select testId="story-tense" label={t('shortStoryGenerator.fields.tense')} value={form.verbTense} choices={verbTenses} onChange={(v) => set('verbTense', v)} />
            <Select testId="story-narrative" label={t('shortStoryGenerator.fields.narrative')} value={form.narrativeType} choices={narratives} onChange={(v) => set('narrativeType', v)} />
            <Select testId="story-dialogue" label={t('shortStoryGenerator.fields.dialogue')} value={form.dialogueType} choices={dialogues} onChange={(v) => set('dialogueType', v)} />
            <label className="flex flex-col gap-1 text-sm">
              {t('shortStoryGenerator.fields.directives')}
              <textarea rows={4} value={form.directives} onChange={(e) => set('directives', e.target.value)} placeholder={t('shortStoryGenerator.placeholders.directives')} className={inputClass} />
            </label>
          </>
        )}
        {tab === 'atmosphere' && (
          <>
            {(['tone', 'atmosphere', 'characters'] as const).map((k) => (
              <label key={k} className="flex flex-col gap-1 text-sm">
                {t(`shortStoryGenerator.fields.${k === 'characters' ? 'character' : k}`)}
                <input data-testid={`story-${k}`} value={form[k]} onChange={(e) => set(k, e.target.value)} placeholder={t(`shortStoryGenerator.placeholders.${k === 'characters' ? 'character' : k}`)} className={inputClass} />
              </label>
            ))}
            <GenerationSwitches explicit={form.explicit} smart={form.smart} onChange={(v) => setForm((f) => ({ ...f, ...v }))} />
          </>
        )}
        {tab === 'result' && (
          <article data-testid="story-result" className="flex flex-col gap-2">
            <h3 className="text-lg font-semibold">{shownTitle}</h3>
            {generating && story === '' && <p className="text-sm text-text-secondary">{t('shortStoryGenerator.result.generating')}</p>}
            {incomplete && story !== '' && <IncompleteNotice />}
            <div className="rounded-md bg-background p-3 font-serif text-sm">
              {paragraphs.map((p, i) => (
                <p key={i} className="mb-2 whitespace-pre-wrap">
                  {p}
                </p>
              ))}
            </div>
            <p className="text-xs text-text-secondary">
              {t('shortStoryGenerator.result.words', { count: wordCount(story) })}
            </p>
          </article>
        )}
      </div>
      <footer className="flex justify-between gap-2">
        <div className="flex gap-2">
          {tab !== 'result' && index > 0 && (
            <button type="button" onClick={() => setTab(kTabs[index - 1])} className={quietButtonClass}>
              {t('shortStoryGenerator.navigation.previous')}
            </button>
          )}
          {index < 2 && (
            <button type="button" onClick={() => setTab(kTabs[index + 1])} className={quietButtonClass}>
              {t('shortStoryGenerator.navigation.next')}
            </button>
          )}
        </div>
        <div className="flex gap-2">
          {generating ? (
            <button type="button" data-testid="story-stop" onClick={() => run.current?.cancel()} className={quietButtonClass}>
              <Square size={14} />
              {t('shortStoryGenerator.actions.stop')}
            </button>
          ) : hasResult ? (
            <>
              <button type="button" data-testid="story-regenerate" onClick={generate} className={quietButtonClass}>
                <RefreshCw size={14} />
                {t('shortStoryGenerator.actions.regenerate')}
              </button>
              <button type="button" data-testid="story-save" disabled={saving || incomplete || story === ''} onClick={save} className={buttonClass}>
                <Save size={14} />
                {t('shortStoryGenerator.actions.save')}
              </button>
            </>
          ) : (
            <button type="button" data-testid="story-generate" onClick={generate} className={buttonClass}>
              <Wand2 size={14} />
              {t('shortStoryGenerator.actions.generate')}
            </button>
          )}
        </div>
      </footer>
    </Dialog>
  );
}
