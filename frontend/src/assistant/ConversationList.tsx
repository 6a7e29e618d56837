// The book's conversations with the assistant: status, title, start date and mode.
import { Plus } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf } from '../shared/alerts';
import { useAssistantCalls, type ConversationSummary } from '../data/assistant';
import { shownTime } from './text';
import { Busy, ErrorLine } from './ui';

const kStatusDot: Record<number, string> = { 1: 'bg-muted', 2: 'bg-accent-blue', 3: 'bg-primary', 4: 'bg-error' };

function startDate(value: string): string {
  if (/^\d{9,}$/.test(value)) return new Date(Number(value) * 1000).toLocaleDateString();
  return shownTime(value);
}

export function ConversationList({ bookId, onOpen, onNew }: { bookId: string; onOpen: (id: string) => void; onNew: () => void }) {
  const { t } = useTranslation();
  const calls = useAssistantCalls();
  const [list, setList] = useState<ConversationSummary[] | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    let live = true;
    calls
      .conversations(bookId)
      .then((l) => live && setList(l))
      .catch((e) => live && setError(messageOf(e) || t('lumoraList.error.unknown')));
    return () => {
      live = false;
    };
  }, [bookId, calls, t]);
  const start = (
    <button type="button" data-testid="conversation-new" onClick={onNew} className="flex items-center gap-1 self-start rounded-md bg-secondary px-2 py-1 text-sm">
      <Plus size={14} />
      {t('lumoraConversation.newConversation')}
    </button>
  );
  if (error)
    return (
      <>
        {start}
        <ErrorLine text={error} />
      </>
    );
  if (!list) return <Busy text="…" />;
  return (
    <>
      {start}
      <ul className="flex flex-col gap-1" data-testid="conversation-list">
        {list.map((c) => (
          <li key={c.id}>
            <button type="button" onClick={() => onOpen(c.id)} className="flex w-full items-center gap-2 rounded-md p-2 text-left text-sm hover:bg-secondary">
              <span className={`h-2 w-2 shrink-0 rounded-full ${kStatusDot[c.status] ?? 'bg-muted'}`} />
              <span className="flex-1 truncate">{c.title || t('lumoraList.untitled')}</span>
              <span className="text-xs text-text-secondary">{startDate(c.startDate)}</span>
              {c.mode && <span className="rounded-full bg-secondary px-2 text-[10px] uppercase">{c.mode}</span>}
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}
