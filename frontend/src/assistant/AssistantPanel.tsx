// The assistant's panel of the right bar: its dictionary, conjugator, synonyms, inspiration and
// the chat with the list of the book's conversations.
import { List, MessageSquare } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../shared/alerts';
import { useCurrentBook } from '../shared/bookContext';
import { useAssistantCalls } from '../data/assistant';
import { useSession } from '../session/SessionContext';
import { ChatView } from './ChatView';
import { newChat, openConversation, useShownChat } from './chatStore';
import { ConversationList } from './ConversationList';
import { Inspiration } from './Inspiration';
import { SmartConjugator, SmartDictionary, SmartSynonyms } from './SmartTools';
import { useAssistantUnavailable } from './streamRun';
import { PanelFrame, UnavailableNotice } from './ui';

type View = 'dictionary' | 'conjugator' | 'synonyms' | 'inspiration' | 'chat';
const kViews: View[] = ['dictionary', 'conjugator', 'synonyms', 'inspiration', 'chat'];
// What still works where the service cannot generate.
const kWithoutGeneration: View[] = ['dictionary', 'conjugator', 'synonyms'];

export function AssistantPanel() {
  const { t } = useTranslation();
  const { book } = useCurrentBook();
  const { session } = useSession();
  const calls = useAssistantCalls();
  const { showError } = useAlerts();
  const unavailable = useAssistantUnavailable();
  const [view, setView] = useState<View>('chat');
  const [listing, setListing] = useState(false);
  // The chat is the feature's, not this panel's: it outlives a look at the list and a closed panel.
  const authorId = session.user?.id ?? '';
  const bookId = book?.bookId ?? '';
  const place = useMemo(() => ({ author: authorId, bookId }), [authorId, bookId]);
  const chat = useShownChat(place);
  const views = unavailable ? kWithoutGeneration : kViews;
  const shown = views.includes(view) ? view : views[0];

  return (
    <PanelFrame testId="assistant-panel" title={t('composerRightBar.editorComponents.lumora.title')} description={t('composerRightBar.editorComponents.lumora.description')}>
      <UnavailableNotice />
      <nav className="flex flex-wrap gap-1 text-sm">
        {views.map((v) => (
          <button
            key={v}
            type="button"
            data-testid={`assistant-view-${v}`}
            onClick={() => setView(v)}
            className={`rounded-full px-3 py-1 ${shown === v ? 'bg-primary text-white' : 'bg-secondary'}`}
          >
            {t(`lumora.options.${v === 'conjugator' ? 'conjugator' : v}`)}
          </button>
        ))}
        {shown === 'chat' && (
          <button type="button" data-testid="assistant-toggle-list" title={t('lumora.toggleList')} onClick={() => setListing((l) => !l)} className="ml-auto rounded-full bg-secondary p-1.5">
            {listing ? <MessageSquare size={16} /> : <List size={16} />}
          </button>
        )}
      </nav>
      {shown === 'dictionary' && <SmartDictionary />}
      {shown === 'conjugator' && <SmartConjugator />}
      {shown === 'synonyms' && <SmartSynonyms />}
      {shown === 'inspiration' && <Inspiration />}
      {shown === 'chat' &&
        (listing && book ? (
          <ConversationList
            bookId={book.bookId}
            onOpen={(id) => {
              openConversation(place, id, calls, (e) => showError(messageOf(e) || t('lumoraConversation.loadError')));
              setListing(false);
            }}
            onNew={() => {
              newChat(place);
              setListing(false);
            }}
          />
        ) : (
          <ChatView key={chat.key} place={place} chat={chat} />
        ))}
    </PanelFrame>
  );
}
