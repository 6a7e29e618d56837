import { describe, expect, it } from 'vitest';
import { canSend, chatReducer, inputEnabled, kEmptyChat, type ChatAction, type ChatState } from './chatState';

const at = new Date(2026, 11, 15, 9, 5, 0);
const play = (start: ChatState, actions: ChatAction[]) => actions.reduce(chatReducer, start);
const ev = (event: object): ChatAction => ({ kind: 'event', event });
// Ids of the service's form.
const id = (n: string) => `9a0e0f1c-0000-4000-8000-${n.padStart(12, '0')}`;
const [c9, u1, m1, c7, u7, m7, c1] = ['c9', 'a1', 'b1', 'c7', 'a7', 'b7', 'c1'].map(id);

describe('chat stream', () => {
  it('a new chat becomes the conversation the closing event names; ids and dates are the service\'s', () => {
    const s = play(kEmptyChat, [
      { kind: 'sent', text: 'Bonjour', now: at },
      ev({ content: 'Sal' }),
      ev({ content: 'ut' }),
      ev({ conversationId: c9, userMessageId: u1, userMessageDate: 1765789500, modelMessageId: m1, modelMessageDate: null }),
      { kind: 'ended', whole: true },
    ]);
    expect(s.conversationId).toBe(c9);
    expect(s.messages).toEqual([
      { id: u1, message: 'Bonjour', type: 'user', date: '1765789500' },
      { id: m1, message: 'Salut', type: 'model', date: '09:05' },
    ]);
    // The next message goes to that conversation: a later closing event does not move it.
    const later = play(s, [{ kind: 'sent', text: 'Et ensuite ?', now: at }, ev({ conversationId: id('ff') })]);
    expect(later.conversationId).toBe(c9);
  });

  it('after an error mid-answer the rest of the content still arrives', () => {
    const s = play(kEmptyChat, [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'a' }), ev({ error: 'Coupure' }), ev({ content: 'b' })]);
    expect(s.messages.at(-1)).toMatchObject({ type: 'model', message: 'ab', id: String(at.getTime() + 1) });
  });

  // The service names the conversation and the author's message before the answer: a stream cut
  // on its way leaves the chat in its conversation, its answer marked incomplete.
  const named = ev({ conversationId: c7, userMessageId: u7, userMessageDate: 1765789500 });
  const closing = ev({ conversationId: c7, userMessageId: u7, userMessageDate: 1765789500, modelMessageId: m7, modelMessageDate: 1765789503 });
  it.each([
    ['named first, then cut', [named, ev({ content: 'Dé' }), ev({ content: 'but' })], false, c7, [u7, String(at.getTime() + 1)], true],
    ['named first, whole', [named, ev({ content: 'Début' }), closing], true, c7, [u7, m7], false],
    ['named only at the end (an older service), whole', [ev({ content: 'Début' }), closing], true, c7, [u7, m7], false],
    ['named only at the end (an older service), cut before it', [ev({ content: 'Début' })], false, '', [String(at.getTime()), String(at.getTime() + 1)], true],
    ['an upstream failure: the error, the closing event, no done', [named, ev({ content: 'Début' }), ev({ error: 'Interrompu' }), closing], false, c7, [u7, m7], true],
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

  // With no answer at all the question is said unanswered; when the service never named the
  // conversation either, the next message starts one of its own there, and is drawn apart.
  const later = new Date(at.getTime() + 60000);
  it.each([
    ['named, then cut', kEmptyChat, [named], c7, false],
    ['cut before the first event, in a new chat', kEmptyChat, [], '', true],
    ['cut before the first event, in a conversation', chatReducer(kEmptyChat, { kind: 'opened', conversationId: c9, messages: [] }), [], c9, false],
  ] as [string, ChatState, ChatAction[], string, boolean][])('a question without an answer: %s', (_, start, events, conversation, apart) => {
    const s = play(start, [{ kind: 'sent', text: 'Q', now: at }, ...events, { kind: 'ended', whole: false }]);
    expect(s.messages.map((m) => [m.message, Boolean(m.unanswered)])).toEqual([['Q', true]]);
    expect(s.conversationId).toBe(conversation);
    const next = play(s, [{ kind: 'sent', text: 'Q2', now: later }, ev({ conversationId: c1 }), ev({ content: 'R2' }), { kind: 'ended', whole: true }]);
    expect(next.messages.map((m) => [m.message, Boolean(m.unanswered), Boolean(m.apart)])).toEqual([
      ['Q', true, false],
      ['Q2', false, apart],
      ['R2', false, false],
    ]);
    expect(next.conversationId).toBe(conversation || c1);
  });

  it('a message the service refused leaves the chat', () => {
    const s = play(kEmptyChat, [{ kind: 'sent', text: 'Q', now: at }, named, ev({ content: 'R' }), { kind: 'ended', whole: true }, { kind: 'sent', text: 'Q2', now: later }, { kind: 'refused' }]);
    expect(s.messages.map((m) => m.message)).toEqual(['Q', 'R']);
    expect(canSend(s)).toBe(true);
  });

  // An id not of the service's form is no name the service gave: the naming is ignored, and the
  // closing event's own is taken.
  it.each([
    ['300,000 characters', 'c'.repeat(300000)],
    ['an object', { id: c7 }],
    ['a path', '../../id'],
    ['a number', 7],
  ])('a first event naming the conversation by %s is not taken', (_, bad) => {
    const s = play(kEmptyChat, [{ kind: 'sent', text: 'Q', now: at }, ev({ conversationId: bad, userMessageId: u7 }), ev({ content: 'R' }), closing, { kind: 'ended', whole: true }]);
    expect(s.conversationId).toBe(c7);
    expect(s.messages.map((m) => m.id)).toEqual([u7, m7]);
    // Message ids and dates of another form keep the window's own.
    const odd = play(kEmptyChat, [{ kind: 'sent', text: 'Q', now: at }, ev({ conversationId: c7, userMessageId: bad, userMessageDate: 'x'.repeat(300000) })]);
    expect(odd.messages).toEqual([{ id: String(at.getTime()), message: 'Q', type: 'user', date: '09:05' }]);
    expect(odd.conversationId).toBe(c7);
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
    ['once the answer ended', [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'x' }), ev({ conversationId: c1 }), { kind: 'ended', whole: true }], true],
  ] as [string, ChatAction[], boolean][])('a message can be sent %s', (_, actions, sendable) => {
    expect(canSend(play(kEmptyChat, actions))).toBe(sendable);
  });
});
