// The chat's messages and the events of a streamed answer, as a pure reducer: the screen feeds
// it what the author sends and what the stream brings, and draws what it holds.
import { isServiceId } from '../api/service/shapes';
import type { StreamEvent } from '../api/service/types';
import { clockTime } from './text';

export interface ChatMessage {
  id: string;
  message: string;
  type: 'user' | 'model';
  date: string;
  /** A model answer cut off on its way: readable, not finished. */
  incomplete?: boolean;
  /** An author's message whose answer never came (its stream ended before any of it). */
  unanswered?: boolean;
  /**
   * An author's message that starts a conversation of its own at the service: the chat's earlier
   * messages belong to none the service named to this window.
   */
  apart?: boolean;
}

export interface ChatState {
  messages: ChatMessage[];
  /** The selected conversation; '' until the service names a new one. */
  conversationId: string;
  /** The author's message being answered (its id of the moment), while its stream runs. */
  pendingUserId: string | null;
  /** The id the running answer's message takes when its first piece arrives. */
  answerId: string | null;
  /** The model message of the running answer, once its first piece arrived. */
  pendingModelId: string | null;
  /** The running answer's text so far. */
  answer: string;
}

export const kEmptyChat: ChatState = {
  messages: [],
  conversationId: '',
  pendingUserId: null,
  answerId: null,
  pendingModelId: null,
  answer: '',
};

export type ChatAction =
  | { kind: 'opened'; conversationId: string; messages: ChatMessage[] }
  | { kind: 'sent'; text: string; now: Date }
  | { kind: 'event'; event: StreamEvent }
  /** The stream is over; `whole` when its closing event came and no error did. */
  | { kind: 'ended'; whole: boolean }
  /** The service refused the message: it was stored nowhere, and leaves the chat. */
  | { kind: 'refused' };

// A date as the service gives it (Unix seconds) or a short text; anything else keeps the local one.
function dateText(value: unknown, fallback: string): string {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'string' && value !== '' && value.length <= 40) return value;
  return fallback;
}

/** An id the service gave, or null when it is not one of its form. */
const serviceId = (value: unknown): string | null => (isServiceId(value) ? value : null);

export function chatReducer(state: ChatState, action: ChatAction): ChatState {
  switch (action.kind) {
    case 'opened':
      return { ...kEmptyChat, conversationId: action.conversationId, messages: action.messages };
    case 'sent': {
      const id = String(action.now.getTime());
      // After an exchange the service never named, the next message starts a new conversation.
      const apart = state.conversationId === '' && state.messages.length > 0;
      const user: ChatMessage = { id, message: action.text, type: 'user', date: clockTime(action.now), ...(apart ? { apart } : {}) };
      const answerId = String(action.now.getTime() + 1);
      return { ...state, messages: [...state.messages, user], pendingUserId: id, answerId, pendingModelId: null, answer: '' };
    }
    case 'event':
      return applyEvent(state, action.event);
    case 'ended': {
      const cut = action.whole ? null : state.pendingModelId;
      // No answer at all: the question stays, said unanswered.
      const unanswered = state.pendingModelId === null ? state.pendingUserId : null;
      const messages = state.messages.map((m) => {
        if (m.id === cut && m.type === 'model') return { ...m, incomplete: true };
        if (m.id === unanswered && m.type === 'user') return { ...m, unanswered: true };
        return m;
      });
      return { ...state, messages, pendingUserId: null, answerId: null, pendingModelId: null, answer: '' };
    }
    case 'refused': {
      const gone = state.pendingUserId;
      return { ...state, messages: state.messages.filter((m) => !(m.id === gone && m.type === 'user')), pendingUserId: null, answerId: null, pendingModelId: null, answer: '' };
    }
  }
}

function applyEvent(state: ChatState, event: StreamEvent): ChatState {
  let next = state;
  if (typeof event.content === 'string' && next.pendingUserId !== null) {
    const answer = next.answer + event.content;
    if (next.pendingModelId === null) {
      const id = next.answerId ?? `${next.pendingUserId}+1`;
      const user = next.messages.find((m) => m.id === next.pendingUserId);
      const model: ChatMessage = { id, message: answer, type: 'model', date: user?.date ?? '' };
      next = { ...next, answer, pendingModelId: id, messages: [...next.messages, model] };
    } else {
      const modelId = next.pendingModelId;
      next = { ...next, answer, messages: next.messages.map((m) => (m.id === modelId ? { ...m, message: answer } : m)) };
    }
  }
  // The service names the conversation and the author's message before the answer (older
  // services only in the closing event, which also names the answer's message). A naming whose
  // conversation is not of the service's form is not the service's, and is ignored.
  const conversationId = serviceId(event.conversationId);
  if (conversationId !== null) {
    const userId = next.pendingUserId;
    const modelId = next.pendingModelId;
    const newUserId = serviceId(event.userMessageId) ?? userId;
    const namesAnswer = 'modelMessageId' in event || 'modelMessageDate' in event;
    const newModelId = namesAnswer ? (serviceId(event.modelMessageId) ?? modelId) : modelId;
    const messages = next.messages.map((m) => {
      if (m.id === userId && m.type === 'user') return { ...m, id: newUserId ?? m.id, date: dateText(event.userMessageDate, m.date) };
      if (m.id === modelId && m.type === 'model' && namesAnswer) return { ...m, id: newModelId ?? m.id, date: dateText(event.modelMessageDate, m.date) };
      return m;
    });
    next = {
      ...next,
      messages,
      pendingUserId: userId === null ? null : newUserId,
      pendingModelId: modelId === null ? null : newModelId,
      conversationId: next.conversationId === '' ? conversationId : next.conversationId,
    };
  }
  return next;
}

/**
 * Whether a message can be sent: only once the running answer has ended, since the next message
 * goes to its conversation with that answer in its history.
 */
export function canSend(state: ChatState): boolean {
  return state.pendingUserId === null;
}

/** Whether the input is enabled again: the first piece arrived, or nothing is running. */
export function inputEnabled(state: ChatState): boolean {
  return state.pendingUserId === null || state.pendingModelId !== null;
}

/** The messages of a stored conversation in the chat's form. */
export function storedMessages(raw: unknown): ChatMessage[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((m): m is Record<string, unknown> => typeof m === 'object' && m !== null)
    .map((m) => ({
      id: String(m.id ?? ''),
      message: typeof m.message === 'string' ? m.message : '',
      type: m.type === 'model' ? 'model' : 'user',
      date: m.date === undefined || m.date === null ? '' : String(m.date),
    }));
}
