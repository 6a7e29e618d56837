import { afterEach, describe, expect, it } from 'vitest';
import { ApiError } from '../api/client';
import type { AssistantCalls } from '../data/assistant';
import { chatSendable, editChat, newChat, openConversation, resetChats, sendChat, shownChat, type ChatPlace } from './chatStore';

const conversation = '9a0e0f1c-0000-4000-8000-000000000c01';
const bytes = (s: string) => new TextEncoder().encode(s);

/** A stream the test feeds event by event, then ends. */
function feed() {
  const queue: (string | null)[] = [];
  let wake: (() => void) | null = null;
  const reader = {
    read: async () => {
      while (queue.length === 0) await new Promise<void>((r) => (wake = r));
      const next = queue.shift() as string | null;
      return next === null ? { done: true, value: undefined } : { done: false, value: bytes(next) };
    },
    cancel: async () => {
      queue.push(null);
      wake?.();
    },
  } as unknown as ReadableStreamDefaultReader<Uint8Array>;
  const push = (v: string | null) => {
    queue.push(v);
    wake?.();
  };
  return { reader, send: (event: object) => push(`data: ${JSON.stringify(event)}\n`), end: () => push(null) };
}

function fakeCalls(open: () => Promise<ReadableStreamDefaultReader<Uint8Array>>, stored: unknown[] = []) {
  const bodies: Record<string, unknown>[] = [];
  const calls = {
    stream: (_path: string, body: Record<string, unknown>) => {
      bodies.push(body);
      return open();
    },
    conversation: async () => ({ messages: stored, type: 'chatbot' }),
  } as unknown as AssistantCalls;
  return { calls, bodies };
}

const place: ChatPlace = { author: 'a1', bookId: 'b1' };
const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(resetChats);

describe('the kept chats', () => {
  it('an answer goes on arriving with no view shown; what was typed meanwhile and the wait for it are kept', async () => {
    const stream = feed();
    const { calls, bodies } = fakeCalls(async () => stream.reader);
    const errors: string[] = [];
    const key = shownChat(place).key;
    sendChat(place, key, { text: 'Bonjour', chapterId: null, version: null, calls, showError: (e) => errors.push(e), genericError: 'générique' });
    stream.send({ conversationId: conversation, userMessageId: '9a0e0f1c-0000-4000-8000-0000000000a1' });
    stream.send({ content: 'Sal' });
    await settle();
    editChat(place, key, { draft: 'Et ensuite ?' });
    // No view follows the chat (the panel is closed) while the rest of the answer comes.
    stream.send({ error: 'Lent' });
    stream.send({ content: 'ut' });
    await settle();
    expect(shownChat(place).state.messages.map((m) => m.message)).toEqual(['Bonjour', 'Salut']);
    expect(shownChat(place).draft).toBe('Et ensuite ?');
    expect(chatSendable(shownChat(place))).toBe(false);
    // The list's choice of the running conversation is that same chat, not a stored copy.
    openConversation(place, conversation, calls, () => {});
    expect(shownChat(place).key).toBe(key);
    stream.send({ done: true });
    stream.end();
    await settle();
    expect(chatSendable(shownChat(place))).toBe(true);
    expect(errors).toEqual(['Lent']);
    // The next message goes to the conversation the stream named.
    sendChat(place, key, { text: 'Et ensuite ?', chapterId: null, version: null, calls, showError: () => {}, genericError: '' });
    expect(bodies.map((b) => b.conversationId)).toEqual(['', conversation]);
  });

  it('a message the service refused comes back in the input and leaves the chat; one lost on the way stays, unanswered', async () => {
    const errors: string[] = [];
    const refused = fakeCalls(async () => {
      throw new ApiError('Conversation introuvable.', 404);
    }).calls;
    const lost = fakeCalls(async () => {
      throw new TypeError('Load failed');
    }).calls;
    const key = shownChat(place).key;
    sendChat(place, key, { text: 'Refusé', chapterId: null, version: null, calls: refused, showError: (e) => errors.push(e), genericError: '' });
    await settle();
    expect(shownChat(place).state.messages).toEqual([]);
    expect(shownChat(place).draft).toBe('Refusé');
    sendChat(place, key, { text: 'Perdu', chapterId: null, version: null, calls: lost, showError: (e) => errors.push(e), genericError: '' });
    await settle();
    expect(shownChat(place).state.messages.map((m) => [m.message, m.unanswered])).toEqual([['Perdu', true]]);
    expect(shownChat(place).draft).toBe('');
    expect(errors).toEqual(['Conversation introuvable.', 'Load failed']);
  });

  it("each book keeps its chat, a new chat leaves the running one going, and another author sees none of them", async () => {
    const stream = feed();
    const { calls } = fakeCalls(async () => stream.reader);
    const other: ChatPlace = { author: 'a1', bookId: 'b2' };
    const running = shownChat(place).key;
    sendChat(place, running, { text: 'Q', chapterId: null, version: null, calls, showError: () => {}, genericError: '' });
    stream.send({ conversationId: conversation });
    await settle();
    newChat(place);
    expect(shownChat(place).key).not.toBe(running);
    expect(shownChat(place).state.messages).toEqual([]);
    editChat(other, shownChat(other).key, { draft: 'ailleurs' });
    openConversation(place, conversation, calls, () => {});
    expect(shownChat(place).key).toBe(running);
    expect(shownChat(other).draft).toBe('ailleurs');
    const stranger = shownChat({ author: 'a2', bookId: 'b2' });
    expect(stranger.draft).toBe('');
    expect(stranger.state.messages).toEqual([]);
  });
});
