// The assistant's chats, kept by the feature above its views: a chat's running answer, what is
// typed in it and its choices outlive a look at the conversation list and a closed panel, and the
// answer goes on arriving while no view shows it. One set of chats per author and book, one chat
// per conversation (and the new one the service has not named yet); the panel opens on the book's
// shown chat.
import { useSyncExternalStore } from 'react';
import type { AssistantCalls } from '../data/assistant';
import { canSend, chatReducer, kEmptyChat, storedMessages, type ChatAction, type ChatState } from './chatState';
import { runGeneration, type GenerationRun } from './streamRun';

export type ChatContext = 'none' | 'chapter' | 'book';

export interface KeptChat {
  readonly key: number;
  readonly state: ChatState;
  readonly mode: string;
  /** What is typed in its input, not sent yet. */
  readonly draft: string;
  readonly context: ChatContext;
  /** Its stored conversation is being read. */
  readonly loading: boolean;
}

/** Whose book the chats are about. */
export interface ChatPlace {
  author: string;
  bookId: string;
}

interface BookChats {
  chats: Map<number, KeptChat>;
  shown: number;
}

let author = '';
const books = new Map<string, BookChats>();
const runs = new Map<number, GenerationRun>();
const watchers = new Set<() => void>();
let lastKey = 0;

const tell = () => watchers.forEach((w) => w());
const freshChat = (state: ChatState = kEmptyChat, loading = false): KeptChat => ({ key: ++lastKey, state, mode: 'chatbot', draft: '', context: 'none', loading });
const isFresh = (c: KeptChat) => c.state === kEmptyChat && !c.loading;

/** The chats of the author's book; another author's are dropped first, their answers stopped. */
function chatsOf({ author: who, bookId }: ChatPlace): BookChats {
  if (who !== author) {
    for (const run of runs.values()) run.cancel();
    runs.clear();
    books.clear();
    author = who;
  }
  let kept = books.get(bookId);
  if (!kept) {
    const chat = freshChat();
    kept = { chats: new Map([[chat.key, chat]]), shown: chat.key };
    books.set(bookId, kept);
  }
  return kept;
}

const shownOf = (kept: BookChats) => kept.chats.get(kept.shown) as KeptChat;

function update(place: ChatPlace, key: number, change: (chat: KeptChat) => KeptChat): void {
  if (place.author !== author) return;
  const kept = books.get(place.bookId);
  const chat = kept?.chats.get(key);
  if (!kept || !chat) return;
  kept.chats.set(key, change(chat));
  tell();
}

const dispatch = (place: ChatPlace, key: number, action: ChatAction) => update(place, key, (c) => ({ ...c, state: chatReducer(c.state, action) }));

// The chat shown before is forgotten when nothing of it would be lost: no answer running, nothing
// typed (a conversation the service holds is read again when chosen).
function show(kept: BookChats, key: number): void {
  const before = kept.shown;
  kept.shown = key;
  const left = kept.chats.get(before);
  if (before !== key && left && !runs.has(before) && left.draft.trim() === '') kept.chats.delete(before);
  tell();
}

/** The book's shown chat as it is now. */
export const shownChat = (place: ChatPlace): KeptChat => shownOf(chatsOf(place));

/** The book's shown chat, followed as it changes. */
export function useShownChat(place: ChatPlace): KeptChat {
  return useSyncExternalStore(
    (watch) => {
      watchers.add(watch);
      return () => watchers.delete(watch);
    },
    () => shownChat(place),
  );
}

/** The input, the context or the mode of a chat changed. */
export function editChat(place: ChatPlace, key: number, patch: Partial<Pick<KeptChat, 'draft' | 'context' | 'mode'>>): void {
  update(place, key, (c) => ({ ...c, ...patch }));
}

/** A new chat is shown (the shown one stays when it is new already). */
export function newChat(place: ChatPlace): void {
  const kept = chatsOf(place);
  if (isFresh(shownOf(kept))) return;
  const chat = freshChat();
  kept.chats.set(chat.key, chat);
  show(kept, chat.key);
}

/**
 * A conversation chosen from the list is shown: its chat when one is kept (while its answer runs,
 * as it is; else read again, with what is typed in it kept), else a new chat reading it.
 */
export function openConversation(place: ChatPlace, id: string, calls: AssistantCalls, onError: (e: unknown) => void): void {
  const kept = chatsOf(place);
  const found = [...kept.chats.values()].find((c) => c.state.conversationId === id);
  if (found && runs.has(found.key)) return show(kept, found.key);
  const chat = found ? { ...found, loading: true } : freshChat({ ...kEmptyChat, conversationId: id }, true);
  kept.chats.set(chat.key, chat);
  show(kept, chat.key);
  calls.conversation(id).then(
    (c) =>
      update(place, chat.key, (now) =>
        now.state.pendingUserId !== null
          ? { ...now, loading: false }
          : { ...now, loading: false, mode: c.type, state: chatReducer(now.state, { kind: 'opened', conversationId: id, messages: storedMessages(c.messages) }) },
      ),
    (e) => {
      update(place, chat.key, (now) => ({ ...now, loading: false }));
      onError(e);
    },
  );
}

/** Whether the chat takes a message now: nothing being read, no answer of its conversation running. */
export const chatSendable = (chat: KeptChat) => !chat.loading && canSend(chat.state);

export interface ChatSend {
  text: string;
  chapterId: string | null;
  version: number | null;
  calls: AssistantCalls;
  showError: (text: string) => void;
  /** The chat's own text for a failure the service did not word. */
  genericError: string;
}

/**
 * Sends the author's message in the chat and follows its answer to the end, shown or not. A
 * message the service refused leaves the chat and comes back in the input.
 */
export function sendChat(place: ChatPlace, key: number, { text, chapterId, version, calls, showError, genericError }: ChatSend): void {
  const chat = books.get(place.bookId)?.chats.get(key);
  if (place.author !== author || !chat || !chatSendable(chat)) return;
  const body = {
    message: text,
    bookId: place.bookId || null,
    chapterId,
    conversationId: chat.state.conversationId,
    mode: chat.mode,
    contextType: chat.context,
    version,
  };
  update(place, key, (c) => ({ ...c, draft: '', state: chatReducer(c.state, { kind: 'sent', text, now: new Date() }) }));
  let reported = false;
  const run = runGeneration(() => calls.stream('lumora/chatbot/send', body), {
    onEvent: (event) => {
      if (typeof event.error === 'string' && event.error !== '') {
        reported = true;
        showError(event.error);
      }
      dispatch(place, key, { kind: 'event', event });
    },
    onParseError: () => showError(genericError),
  });
  runs.set(key, run);
  void run.done.then((end) => {
    if (runs.get(key) !== run) return;
    runs.delete(key);
    if (end.kind === 'broken' && end.refused) update(place, key, (c) => ({ ...c, draft: c.draft.trim() === '' ? text : c.draft, state: chatReducer(c.state, { kind: 'refused' }) }));
    else dispatch(place, key, { kind: 'ended', whole: end.kind === 'whole' });
    // A cut already said by the stream's own error is not said twice.
    if (end.kind === 'broken' && end.message !== null && (end.message !== '' || !reported)) showError(end.message || genericError);
  });
}

/** Forgets every chat, their answers stopped (tests). */
export function resetChats(): void {
  for (const run of runs.values()) run.cancel();
  runs.clear();
  books.clear();
  author = '';
  tell();
}
