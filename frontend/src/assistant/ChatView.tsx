// The chat with the assistant about the book: the author's messages as plain text, the model's
// drawn from Markdown (raw HTML dropped), the answer streaming in as it is written. An answer cut
// off on its way stays readable and marked incomplete.
import { Send } from 'lucide-react';
import { useEffect, useReducer, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { useCurrentBook, useCurrentChapter } from '../shared/bookContext';
import { useAssistantCalls } from '../data/assistant';
import { canSend, chatReducer, inputEnabled, kEmptyChat, storedMessages } from './chatState';
import { runGeneration } from './streamRun';
import { shownTime } from './text';
import { ModelAnswer } from './ModelAnswer';
import { IncompleteNotice } from './ui';

type ContextType = 'none' | 'chapter' | 'book';

export function ChatView({ conversationId, onConversation }: { conversationId: string; onConversation: (id: string) => void }) {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const { showError } = useAlerts();
  const { book } = useCurrentBook();
  const { chapter } = useCurrentChapter();
  const [state, dispatch] = useReducer(chatReducer, kEmptyChat);
  const [mode, setMode] = useState('chatbot');
  const [text, setText] = useState('');
  const [context, setContext] = useState<ContextType>('none');
  const [asking, setAsking] = useState<'chapter' | 'book' | null>(null);
  const [inputError, setInputError] = useState('');
  const shownErrors = useRef(0);
  const bottom = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLTextAreaElement>(null);

  // An opened conversation: its messages and its mode.
  useEffect(() => {
    if (!conversationId || conversationId === state.conversationId) return;
    let live = true;
    calls
      .conversation(conversationId)
      .then((c) => {
        if (!live) return;
        dispatch({ kind: 'opened', conversationId, messages: storedMessages(c.messages) });
        setMode(c.type);
      })
      .catch((e) => live && showError(messageOf(e) || t('lumoraConversation.loadError')));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [conversationId]);

  // A new conversation named by the service becomes the selected one.
  useEffect(() => {
    if (state.conversationId && state.conversationId !== conversationId) onConversation(state.conversationId);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [state.conversationId]);

  // Each error the stream reports is shown once.
  useEffect(() => {
    if (state.errors.length < shownErrors.current) shownErrors.current = 0;
    for (const e of state.errors.slice(shownErrors.current)) showError(e);
    shownErrors.current = state.errors.length;
  }, [state.errors, showError]);

  useEffect(() => {
    bottom.current?.scrollIntoView?.({ block: 'end' });
  }, [state.messages]);

  useEffect(() => {
    const el = input.current;
    if (!el) return;
    el.style.height = '42px';
    el.style.height = `${Math.min(120, Math.max(42, el.scrollHeight))}px`;
  }, [text]);

  const busy = !inputEnabled(state);
  const sendable = canSend(state);
  const send = () => {
    if (!text.trim()) {
      setInputError(t('lumoraConversation.emptyMessageError'));
      return;
    }
    setInputError('');
    const message = text;
    setText('');
    shownErrors.current = 0;
    dispatch({ kind: 'sent', text: message, now: new Date() });
    const body = {
      message,
      bookId: book?.bookId ?? null,
      chapterId: chapter?.chapterId ?? null,
      conversationId: state.conversationId,
      mode,
      contextType: context,
      version: chapter?.chapterContent.version ?? null,
    };
    let reported = false;
    const run = runGeneration(() => calls.stream('lumora/chatbot/send', body), {
      onEvent: (event) => {
        if (typeof event.error === 'string' && event.error !== '') reported = true;
        dispatch({ kind: 'event', event });
      },
      onParseError: () => showError(t('lumoraConversation.genericError')),
    });
    void run.done.then((end) => {
      dispatch({ kind: 'ended', whole: end.kind === 'whole' });
      // A cut already said by the stream's own error is not said twice.
      if (end.kind === 'broken' && end.message !== null && (end.message !== '' || !reported)) showError(end.message || t('lumoraConversation.genericError'));
    });
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      if (sendable) send();
    }
  };

  const contexts: { id: ContextType; offered: boolean }[] = [
    { id: 'none', offered: true },
    { id: 'chapter', offered: chapter !== null },
    { id: 'book', offered: book !== null },
  ];

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2" data-testid="chat">
      <div className="flex-1 overflow-y-auto" data-testid="chat-messages">
        {state.messages.length === 0 ? (
          <div className="p-2 text-sm">
            <p className="font-semibold">{t('lumoraConversation.welcomeTitle')}</p>
            <p className="text-text-secondary">{t('lumoraConversation.welcomeDescription')}</p>
            <p className="mt-2 text-text-dimmed">{t('lumoraConversation.welcomeTip')}</p>
          </div>
        ) : (
          <ul className="flex flex-col gap-2">
            {state.messages.map((m) => (
              <li key={m.id} data-role={m.type} className={`max-w-[90%] rounded-lg p-2 text-sm ${m.type === 'user' ? 'self-end bg-primary text-white' : 'self-start bg-background'}`}>
                {m.type === 'user' ? (
                  <p className="whitespace-pre-wrap">{m.message}</p>
                ) : (
                  <>
                    <ModelAnswer text={m.message} />
                    {m.incomplete && <IncompleteNotice />}
                  </>
                )}
                <span className="mt-1 block text-right text-[10px] opacity-70">{shownTime(m.date)}</span>
              </li>
            ))}
          </ul>
        )}
        {state.pendingUserId !== null && state.pendingModelId === null && (
          <p className="p-2 text-sm text-text-secondary" data-testid="chat-typing">
            {t('lumoraConversation.loadingMessage')}
          </p>
        )}
        <div ref={bottom} />
      </div>
      <div className="flex items-center gap-1 text-xs">
        <span className="text-text-secondary">{t('lumoraConversation.contextLabel')}</span>
        {contexts
          .filter((c) => c.offered)
          .map((c) => (
            <button
              key={c.id}
              type="button"
              data-testid={`context-${c.id}`}
              onClick={() => (c.id === 'none' ? setContext('none') : setAsking(c.id as 'chapter' | 'book'))}
              className={`rounded-full px-2 py-0.5 ${context === c.id ? 'bg-primary text-white' : 'bg-secondary'}`}
            >
              {t(`lumoraConversation.context.${c.id}`)}
            </button>
          ))}
      </div>
      {asking && (
        <div role="alertdialog" className="rounded-md border-l-4 border-info bg-background p-2 text-sm">
          <p className="font-semibold">{t('lumoraConversation.contextAlert.title')}</p>
          <p className="text-text-secondary">{t(`lumoraConversation.contextAlert.${asking}`)}</p>
          <div className="mt-1 flex justify-end gap-2">
            <button type="button" onClick={() => setAsking(null)} className="rounded px-2 py-1 hover:bg-secondary">
              {t('common.cancel')}
            </button>
            <button
              type="button"
              data-testid="context-confirm"
              onClick={() => {
                setContext(asking);
                setAsking(null);
              }}
              className="rounded bg-primary px-2 py-1 text-white"
            >
              {t('common.confirm')}
            </button>
          </div>
        </div>
      )}
      {inputError && (
        <p role="alert" className="text-xs text-error">
          {inputError}
        </p>
      )}
      <div className="flex items-end gap-2">
        <textarea
          id="chat-input"
          ref={input}
          value={text}
          disabled={busy}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKey}
          placeholder={t('lumoraConversation.inputPlaceholder')}
          className="flex-1 resize-none rounded-md border border-secondary bg-background px-3 py-2 text-sm text-text-primary outline-none focus:border-primary"
          style={{ height: 42 }}
        />
        <button id="chat-send" type="button" disabled={!sendable} onClick={send} aria-label={t('a11y.sendMessage')} title={t('a11y.sendMessage')} className="rounded-md bg-primary p-2 text-white disabled:opacity-60">
          <Send size={18} />
        </button>
      </div>
    </div>
  );
}
