// The chat's messages and the events of a streamed answer, as a pure reducer: the screen feeds
// it what the author sends and what the stream brings, and draws what it holds.
import type { StreamEvent } from '../api/service/types';
import { clockTime } from './text';

export interface ChatMessage {
  id: string;
  message: string;
  type: 'user' | 'model';
  date: string;
}

export interface ChatState {
  messages: ChatMessage[];
  /** The selected conversation; '' until the service names a new one. */
  conversationId: string;
  /** The author's message being answered, while its stream runs. */
  pendingUserId: string | null;
  /** The model message of the running answer, once its first piece arrived. */
  pendingModelId: string | null;
  /** The running answer's text so far. */
  answer: string;
  /** Errors the stream reported, in order (each is shown once). */
  errors: string[];
}

export const kEmptyChat: ChatState = {
  messages: [],
  conversationId: '',
  pendingUserId: null,
  pendingModelId: null,
  answer: '',
  errors: [],
};

export type ChatAction =
  | { kind: 'opened'; conversationId: string; messages: ChatMessage[] }
  | { kind: 'sent'; text: string; now: Date }
  | { kind: 'event'; event: StreamEvent }
  | { kind: 'ended' };

function dateText(value: unknown, fallback: string): string {
  if (value === null || value === undefined || value === '') return fallback;
  return String(value);
}

export function chatReducer(state: ChatState, action: ChatAction): ChatState {
  switch (action.kind) {
    case 'opened':
      return { ...kEmptyChat, conversationId: action.conversationId, messages: action.messages };
    case 'sent': {
      const id = String(action.now.getTime());
      const user: ChatMessage = { id, message: action.text, type: 'user', date: clockTime(action.now) };
      return { ...state, messages: [...state.messages, user], pendingUserId: id, pendingModelId: null, answer: '', errors: [] };
    }
    case 'event':
      return applyEvent(state, action.event);
    case 'ended':
      return { ...state, pendingUserId: null, pendingModelId: null, answer: '' };
  }
}

function applyEvent(state: ChatState, event: StreamEvent): ChatState {
  let next = state;
  if (typeof event.error === 'string' && event.error !== '') next = { ...next, errors: [...next.errors, event.error] };
  if (typeof event.content === 'string' && next.pendingUserId !== null) {
    const answer = next.answer + event.content;
    if (next.pendingModelId === null) {
      const id = String(Number(next.pendingUserId) + 1);
      const user = next.messages.find((m) => m.id === next.pendingUserId);
      const model: ChatMessage = { id, message: answer, type: 'model', date: user?.date ?? '' };
      next = { ...next, answer, pendingModelId: id, messages: [...next.messages, model] };
    } else {
      const modelId = next.pendingModelId;
      next = { ...next, answer, messages: next.messages.map((m) => (m.id === modelId ? { ...m, message: answer } : m)) };
    }
  }
  if (event.conversationId !== undefined && event.conversationId !== null) {
    const userId = next.pendingUserId;
    const modelId = next.pendingModelId;
    const messages = next.messages.map((m) => {
      if (m.id === userId && m.type === 'user')
        return { ...m, id: event.userMessageId ? String(event.userMessageId) : m.id, date: dateText(event.userMessageDate, m.date) };
      if (m.id === modelId && m.type === 'model')
        return { ...m, id: event.modelMessageId ? String(event.modelMessageId) : m.id, date: dateText(event.modelMessageDate, m.date) };
      return m;
    });
    next = {
      ...next,
      messages,
      conversationId: next.conversationId === '' ? String(event.conversationId) : next.conversationId,
    };
  }
  return next;
}

/**
 * Whether a message can be sent: only once the running answer has ended, since the next message
 * goes to the conversation its closing event names, with that answer in its history.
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
