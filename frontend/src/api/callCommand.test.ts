import { afterEach, describe, expect, it } from 'vitest';
import { kNoShellMessage } from './bridge';
import { callCommand } from './callCommand';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';

afterEach(removeFakeBridge);

describe('callCommand', () => {
  it('turns every rejection into an Error carrying the text unchanged', async () => {
    const cases: { rejection: unknown; message: string }[] = [
      { rejection: 'Livre non trouvé.', message: 'Livre non trouvé.' },
      { rejection: 'Command nope not found', message: 'Command nope not found' },
      { rejection: 'invalid args `bookId` for command `get_chapters`: missing field', message: 'invalid args `bookId` for command `get_chapters`: missing field' },
      { rejection: '', message: '' },
      { rejection: { message: 5 }, message: '5' },
      { rejection: { message: 'No user session. Please log in first.' }, message: 'No user session. Please log in first.' },
      { rejection: { message: null }, message: 'null' },
      { rejection: null, message: 'null' },
      { rejection: undefined, message: 'undefined' },
      { rejection: 42, message: '42' },
      { rejection: { code: 7 }, message: '[object Object]' },
    ];
    for (const { rejection, message } of cases) {
      const fake = installFakeBridge();
      fake.invoke.mockRejectedValueOnce(rejection);
      const error = await callCommand('get_books').then(
        () => null,
        (e: unknown) => e,
      );
      expect(error, JSON.stringify(rejection)).toBeInstanceOf(Error);
      expect((error as Error).message, JSON.stringify(rejection)).toBe(message);
    }
  });

  it('rethrows an Error rejection as the same object', async () => {
    const original = new TypeError('boom');
    installFakeBridge().invoke.mockRejectedValueOnce(original);
    await expect(callCommand('get_books')).rejects.toBe(original);
  });

  it('sends an empty object, never null, when there are no arguments', async () => {
    const fake = installFakeBridge();
    await callCommand('get_token');
    expect(fake.invoke).toHaveBeenCalledWith('get_token', {});
  });

  it('resolves to the result unchanged', async () => {
    const results: unknown[] = [null, false, true, 0, 'linux', [], { a: [1, { b: null }] }];
    for (const result of results) {
      installFakeBridge().invoke.mockResolvedValueOnce(result);
      expect(await callCommand('x')).toStrictEqual(result);
    }
  });

  it('fails with a clear Error outside the application shell', async () => {
    await expect(callCommand('get_platform')).rejects.toThrow(kNoShellMessage);
  });
});
