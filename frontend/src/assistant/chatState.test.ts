import { describe, expect, it } from 'vitest';
import { canSend, chatReducer, inputEnabled, kEmptyChat, type ChatAction, type ChatState } from './chatState';

const at = new Date(2026, 11, 15, 9, 5, 0);
const play = (start: ChatState, actions: ChatAction[]) => actions.reduce(chatReducer, start);
const ev = (event: object): ChatAction => ({ kind: 'event', event });

describe('chat stream', () => {
  it('a new chat becomes the conversation the closing event names; ids and dates are the service\'s', () => {
    const s = play(kEmptyChat, [
      { kind: 'sent', text: 'Bonjour', now: at },
      ev({ content: 'Sal' }),
      ev({ content: 'ut' }),
      ev({ conversationId: 'c9', userMessageId: 'u1', userMessageDate: 1765789500, modelMessageId: 'm1', modelMessageDate: null }),
      { kind: 'ended', whole: true },
    ]);
    expect(s.conversationId).toBe('c9');
    expect(s.messages).toEqual([
      { id: 'u1', message: 'Bonjour', type: 'user', date: '1765789500' },
      { id: 'm1', message: 'Salut', type: 'model', date: '09:05' },
    ]);
    // The next message goes to that conversation: a later closing event does not move it.
    const later = play(s, [{ kind: 'sent', text: 'Et ensuite ?', now: at }, ev({ conversationId: 'other' })]);
    expect(later.conversationId).toBe('c9');
  });

  it('an error mid-answer is kept to be shown and the rest of the content still arrives', () => {
    const s = play(kEmptyChat, [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'a' }), ev({ error: 'Coupure' }), ev({ content: 'b' })]);
    expect(s.errors).toEqual(['Coupure']);
    expect(s.messages.at(-1)).toMatchObject({ type: 'model', message: 'ab', id: String(at.getTime() + 1) });
  });

  // The service names the conversation and the author's message before the answer: a stream cut
  // on its way leaves the chat in its conversation, its answer marked incomplete.
  const named = ev({ conversationId: 'c7', userMessageId: 'u7', userMessageDate: 1765789500 });
  const closing = ev({ conversationId: 'c7', userMessageId: 'u7', userMessageDate: 1765789500, modelMessageId: 'm7', modelMessageDate: 1765789503 });
  it.each([
    ['named first, then cut', [named, ev({ content: 'Dé' }), ev({ content: 'but' })], false, 'c7', ['u7', String(at.getTime() + 1)], true],
    ['named first, whole', [named, ev({ content: 'Début' }), closing], true, 'c7', ['u7', 'm7'], false],
    ['named only at the end (an older service), whole', [ev({ content: 'Début' }), closing], true, 'c7', ['u7', 'm7'], false],
    ['named only at the end (an older service), cut before it', [ev({ content: 'Début' })], false, '', [String(at.getTime()), String(at.getTime() + 1)], true],
    ['an upstream failure: the error, the closing event, no done', [named, ev({ content: 'Début' }), ev({ error: 'Interrompu' }), closing], false, 'c7', ['u7', 'm7'], true],
  ] as [string, ChatAction[], boolean, string, string[], boolean][])('%s', (_, events, whole, conversation, ids, incomplete) => {
    const s = play(kEmptyChat, [{ kind: 'sent', text: 'Bonjour', now: at }, ...events, { kind: 'ended', whole }]);
    expect(s.conversationId).toBe(conversation);
    expect(s.messages.map((m) => m.id)).toEqual(ids);
    expect(s.messages.map((m) => m.message)).toEqual(['Bonjour', 'Début']);
    expect(s.messages.map((m) => Boolean(m.incomplete))).toEqual([false, incomplete]);
    // The next message's answer is its own: the mark stays on the cut one only.
    const next = play(s, [{ kind: 'sent', text: 'Et ensuite ?', now: new Date(at.getTime() + 60000) }, ev({ content: 'Suite' }), { kind: 'ended', whole: true }]);
    expect(next.messages.map((m) => Boolean(m.incomplete))).toEqual([false, incomplete, false, false]);
    expect(next.conversationId).toBe(conversation);
  });

  it('a cut before any piece of the answer marks nothing', () => {
    const s = play(kEmptyChat, [{ kind: 'sent', text: 'Q', now: at }, named, { kind: 'ended', whole: false }]);
    expect(s.messages).toEqual([{ id: 'u7', message: 'Q', type: 'user', date: '1765789500' }]);
    expect(s.conversationId).toBe('c7');
  });

  it.each([
    ['while waiting for the first piece', [{ kind: 'sent', text: 'Q', now: at }], false],
    ['once the first piece arrived', [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'x' })], true],
    ['when the stream ended without content', [{ kind: 'sent', text: 'Q', now: at }, { kind: 'ended', whole: false }], true],
  ] as [string, ChatAction[], boolean][])('input enabled %s', (_, actions, enabled) => {
    expect(inputEnabled(play(kEmptyChat, actions))).toBe(enabled);
  });

  it.each([
    ['while waiting for the first piece', [{ kind: 'sent', text: 'Q', now: at }], false],
    ['while the answer streams, its conversation not yet named', [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'x' })], false],
    ['once the answer ended', [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'x' }), ev({ conversationId: 'c1' }), { kind: 'ended', whole: true }], true],
  ] as [string, ChatAction[], boolean][])('a message can be sent %s', (_, actions, sendable) => {
    expect(canSend(play(kEmptyChat, actions))).toBe(sendable);
  });
});
