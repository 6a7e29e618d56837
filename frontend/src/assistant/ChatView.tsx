// The chat with the assistant about the book: the author's messages as plain text, the model's
// drawn from Markdown (raw HTML dropped), the answer streaming in as it is written. An answer cut
// off on its way stays readable and marked incomplete.
import { Send } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { useCurrentChapter } from '../shared/bookContext';
import { useAssistantCalls } from '../data/assistant';
import { inputEnabled } from './chatState';
import { chatSendable, editChat, sendChat, type ChatContext, type ChatPlace, type KeptChat } from './chatStore';
import { shownTime } from './text';
import { ModelAnswer } from './ModelAnswer';
import { IncompleteNotice } from './ui';

/** The chat kept for the book (see chatStore): the view draws it and hands it what the author does. */
export function ChatView({ place, chat }: { place: ChatPlace; chat: KeptChat }) {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const { showError } = useAlerts();
  const { chapter } = useCurrentChapter();
  const { state, draft: text, context } = chat;
  const [asking, setAsking] = useState<'chapter' | 'book' | null>(null);
  const [inputError, setInputError] = useState('');
  const bottom = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLTextAreaElement>(null);
  const setText = (draft: string) => editChat(place, chat.key, { draft });
  const setContext = (c: ChatContext) => editChat(place, chat.key, { context: c });

  useEffect(() => {
    bottom.current?.scrollIntoView?.({ block: 'end' });
  }, [state.messages]);

  useEffect(() => {
    const el = input.current;
    if (!el) return;
    el.style.height = '42px';
    el.style.height = `${Math.min(120, Math.max(42, el.scrollHeight))}px`;
  }, [text]);

  const busy = chat.loading || !inputEnabled(state);
  const sendable = chatSendable(chat);
  const send = () => {
    if (!text.trim()) {
      setInputError(t('lumoraConversation.emptyMessageError'));
      return;
    }
    setInputError('');
    sendChat(place, chat.key, {
      text,
      chapterId: chapter?.chapterId ?? null,
      version: chapter?.chapterContent.version ?? null,
      calls,
      showError,
      genericError: t('lumoraConversation.genericError'),
    });
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      if (sendable) send();
    }
  };

  const contexts: { id: ChatContext; offered: boolean }[] = [
    { id: 'none', offered: true },
    { id: 'chapter', offered: chapter !== null },
    { id: 'book', offered: place.bookId !== '' },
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
            {state.messages.map((m) => [
              m.apart && (
                <li key={`${m.id}-apart`} data-role="apart" role="separator" className="flex items-center gap-2 text-xs text-text-secondary">
                  <span className="h-px flex-1 bg-secondary" />
                  <p>{t('lumoraConversation.newConversation')}</p>
                  <span className="h-px flex-1 bg-secondary" />
                </li>
              ),
              <li key={m.id} data-role={m.type} className={`max-w-[90%] rounded-lg p-2 text-sm ${m.type === 'user' ? 'self-end bg-primary text-white' : 'self-start bg-background'}`}>
                {m.type === 'user' ? (
                  <>
                    <p className="whitespace-pre-wrap">{m.message}</p>
                    {m.unanswered && (
                      <span data-testid="chat-unanswered" className="mt-1 block text-xs italic">
                        {t('lumoraConversation.unanswered')}
                      </span>
                    )}
                  </>
                ) : (
                  <>
                    <ModelAnswer text={m.message} />
                    {m.incomplete && <IncompleteNotice />}
                  </>
                )}
                <span className="mt-1 block text-right text-[10px] opacity-70">{shownTime(m.date)}</span>
              </li>,
            ])}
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
