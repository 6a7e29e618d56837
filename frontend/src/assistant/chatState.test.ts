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
      { kind: 'ended' },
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

  it.each([
    ['while waiting for the first piece', [{ kind: 'sent', text: 'Q', now: at }], false],
    ['once the first piece arrived', [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'x' })], true],
    ['when the stream ended without content', [{ kind: 'sent', text: 'Q', now: at }, { kind: 'ended' }], true],
  ] as [string, ChatAction[], boolean][])('input enabled %s', (_, actions, enabled) => {
    expect(inputEnabled(play(kEmptyChat, actions))).toBe(enabled);
  });

  it.each([
    ['while waiting for the first piece', [{ kind: 'sent', text: 'Q', now: at }], false],
    ['while the answer streams, its conversation not yet named', [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'x' })], false],
    ['once the answer ended', [{ kind: 'sent', text: 'Q', now: at }, ev({ content: 'x' }), ev({ conversationId: 'c1' }), { kind: 'ended' }], true],
  ] as [string, ChatAction[], boolean][])('a message can be sent %s', (_, actions, sendable) => {
    expect(canSend(play(kEmptyChat, actions))).toBe(sendable);
  });
});
