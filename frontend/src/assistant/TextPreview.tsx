// The preview of a refined or ghost-written text: it fills while the answer streams; insert
// appends it to the chapter and closes. An answer that was cut off stays readable, marked as
// incomplete, and is not offered for insertion.
import { Loader2, RefreshCw, Square } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { useSharedEditor } from '../shared/bookContext';
import { appendToChapter } from './editorInsert';
import { withoutStartMarker } from './text';
import { Dialog, IncompleteNotice, buttonClass, quietButtonClass } from './ui';

export function TextPreview(props: {
  text: string;
  generating: boolean;
  incomplete: boolean;
  stopText: string;
  insertedText: string;
  onStop: () => void;
  onRefresh: () => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const { editor } = useSharedEditor();
  const { showSuccess } = useAlerts();
  const shown = withoutStartMarker(props.text);
  const insert = () => {
    if (appendToChapter(editor, shown)) showSuccess(props.insertedText);
    props.onClose();
  };
  return (
    <Dialog testId="text-preview" title={t('lmTextPreview.title')} onClose={props.onClose} wide>
      {props.incomplete && shown !== '' && <IncompleteNotice />}
      <div className="min-h-40 flex-1 overflow-y-auto whitespace-pre-wrap rounded-md bg-background p-3 text-sm" data-testid="text-preview-body" data-complete={!props.generating && !props.incomplete}>
        {props.generating && shown === '' ? (
          <span className="flex items-center gap-2 text-text-secondary">
            <Loader2 size={16} className="animate-spin" />
            {t('vizezUvadad.generating')}
          </span>
        ) : (
          shown
        )}
      </div>
      <footer className="flex justify-end gap-2">
        {props.generating ? (
          <button type="button" data-testid="text-preview-stop" onClick={props.onStop} className={quietButtonClass}>
            <Square size={14} />
            {props.stopText}
          </button>
        ) : (
          <button type="button" data-testid="text-preview-refresh" onClick={props.onRefresh} className={quietButtonClass}>
            <RefreshCw size={14} />
          </button>
        )}
        <button type="button" data-testid="text-preview-insert" disabled={props.generating || props.incomplete || shown.trim() === ''} onClick={insert} className={buttonClass}>
          {t('lmTextPreview.insert')}
        </button>
      </footer>
    </Dialog>
  );
}
