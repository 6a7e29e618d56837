// The four ways to add a work. Each form is its own module, loaded when it is chosen.
import { BookPlus, FileUp, Library, Sparkles } from 'lucide-react';
import { useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { LazyBoundary, lazyModule } from '../shared/lazyModule';
import { HomeDialog } from './HomeDialog';

const AddBookForm = lazyModule(() => import('./AddBookForm'), 'AddBookForm');
const ImportBookForm = lazyModule(() => import('./ImportBookForm'), 'ImportBookForm');
const AddSeriesForm = lazyModule(() => import('./AddSeriesForm'), 'AddSeriesForm');

type Choice = 'createBook' | 'importBook' | 'createSeries' | 'generateShortStory';
const kChoices: { id: Choice; Icon: ComponentType<{ size?: number }> }[] = [
  { id: 'createBook', Icon: BookPlus },
  { id: 'importBook', Icon: FileUp },
  { id: 'createSeries', Icon: Library },
  { id: 'generateShortStory', Icon: Sparkles },
];
const kTitles = { createBook: 'addNewBookForm.title', importBook: 'importBook.header', createSeries: 'addNewSeriesForm.title' } as const;

/** `onShortStory`: opens the short-story generator; without it that choice is not offered. */
export function AddWorkDialog(props: { onClose: () => void; onShortStory?: () => void }) {
  const { t } = useTranslation();
  const [choice, setChoice] = useState<Exclude<Choice, 'generateShortStory'> | null>(null);
  if (choice) {
    const Form = { createBook: AddBookForm, importBook: ImportBookForm, createSeries: AddSeriesForm }[choice];
    return (
      <HomeDialog id={`${choice}-dialog`} title={t(kTitles[choice])} onClose={props.onClose} width="w-[36rem]">
        <LazyBoundary>
          <Form onDone={props.onClose} onBack={() => setChoice(null)} />
        </LazyBoundary>
      </HomeDialog>
    );
  }
  const unavailable = (id: Choice) => id === 'generateShortStory' && !props.onShortStory;
  return (
    <HomeDialog id="add-work-dialog" title={t('addWork.header.title')} onClose={props.onClose} width="w-[36rem]">
      <p className="text-sm text-text-secondary">{t('addWork.subtitle')}</p>
      <div className="grid grid-cols-2 gap-3">
        {kChoices.map(({ id, Icon }) => (
          <button
            key={id}
            type="button"
            id={`add-work-${id}`}
            disabled={unavailable(id)}
            onClick={() => (id === 'generateShortStory' ? props.onShortStory?.() : setChoice(id))}
            className="flex flex-col items-start gap-2 rounded-xl border border-gray-dark bg-secondary/40 p-4 text-left transition enabled:hover:border-primary enabled:hover:bg-secondary disabled:opacity-50"
          >
            <span className="text-primary">
              <Icon size={24} />
            </span>
            <span className="font-display text-lg">{t(`addWork.${id}.title`)}</span>
            <span className="text-xs text-text-secondary">{t(`addWork.${id}.description`)}</span>
          </button>
        ))}
      </div>
    </HomeDialog>
  );
}
