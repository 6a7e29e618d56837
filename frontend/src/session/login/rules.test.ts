import { describe, expect, it } from 'vitest';
import { checkLogin, checkRegistration, containsMarkup, isEmailFormat, recoveryCode, twoFactorCode } from './rules';
import { acceptCallback, authorizationUrl, newPkce, newState } from './social';

describe('sign-in rules', () => {
  it.each([
    ['', 'pw', 'emailRequired'],
    ['a@b.c', '', 'passwordRequired'],
    ['ab', 'pw', 'emailLength'],
    ['a@b.c', 'p<b>w', 'emailInvalidChars'],
    ['a@b.c', 'p&amp;', 'emailInvalidChars'],
    ['a{x}@b.c', 'pw', 'emailInvalidChars'],
    ['a@b.c', 'p<w', null],
    ['a@b.c', 'p<\n>w', null],
  ])('login %j %j', (email, password, check) => expect(checkLogin(email, password)).toBe(check));

  it.each([
    ['ab', 'requiredFields', ['', 'e@x.fr', 'pw', 'pw']],
    ['2 characters', 'usernameLength', ['ab', 'e@x.fr', 'pw', 'pw']],
    ['51 characters', 'usernameLength', ['a'.repeat(51), 'e@x.fr', 'pw', 'pw']],
    ['3 characters', null, ['abc', 'e@x.fr', 'pw', 'pw']],
    ['50 characters', null, ['a'.repeat(50), 'e@x.fr', 'pw', 'pw']],
    ['markup', 'invalidInput', ['abc', 'e@x.fr', '<i>pw</i>', '<i>pw</i>']],
    ['mismatch', 'passwordMismatch', ['abc', 'e@x.fr', 'pw', 'pW']],
  ] as [string, string | null, [string, string, string, string]][])('registration: %s', (_, check, fields) => {
    expect(checkRegistration(...fields)).toBe(check);
  });

  it.each([
    ['ana@example.fr', true],
    ['ana@examplefr', false],
    ['ana@.fr', false],
    ['ana@a.b.fr', true],
    ['ana@fr.', false],
    ['a na@example.fr', false],
    ['ana@exa mple.fr', false],
    ['@example.fr', false],
    ['ana@@example.fr', false],
  ])('reset e-mail %j', (email, ok) => expect(isEmailFormat(email)).toBe(ok));

  it('code fields', () => {
    expect(twoFactorCode('12a3 4567')).toBe('123456');
    expect(recoveryCode('abcd-efgh-ij')).toBe('ABCD-EFGH');
    expect(containsMarkup('just <')).toBe(false);
  });
});

describe('social sign-in', () => {
  const pending = { state: 'desktop-2', verifier: 'v', provider: 'google' as const };
  it.each([
    ['the pending state', 'ostranepennox://auth?provider=google&code=C&state=desktop-2', { provider: 'google', code: 'C', state: 'desktop-2' }],
    ['an older state', 'ostranepennox://auth?provider=google&code=C&state=desktop-1', null],
    ['no state', 'ostranepennox://auth?provider=facebook&code=C', null],
    ['no provider', 'ostranepennox://auth?code=C&state=desktop-2', null],
    ['an unknown provider', 'ostranepennox://auth?provider=github&code=C&state=desktop-2', null],
    ['no code', 'ostranepennox://auth?provider=apple&state=desktop-2', null],
    ['not a URL', 'nonsense', null],
  ])('a callback with %s', (_, url, expected) => {
    expect(acceptCallback(url, pending)).toEqual(expected);
  });

  it('ignores every callback without a pending attempt', () => {
    expect(acceptCallback('ostranepennox://auth?provider=google&code=C&state=desktop-2', null)).toBeNull();
  });

  it('two presses make two states; the verifier matches its challenge', async () => {
    expect(newState()).toMatch(/^desktop-[0-9a-f-]{36}$/);
    expect(newState()).not.toBe(newState());
    const { verifier, challenge } = await newPkce();
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier)));
    expect(Buffer.from(digest).toString('base64url')).toBe(challenge);
  });

  it('puts the parameters in each provider order, Apple unencoded', () => {
    const google = new URL(authorizationUrl('google', 'desktop-s', 'CH'));
    expect([...google.searchParams.keys()]).toEqual(['client_id', 'redirect_uri', 'response_type', 'scope', 'access_type', 'state', 'code_challenge', 'code_challenge_method']);
    expect(authorizationUrl('apple', 's', 'c')).toContain('redirect_uri=https://www.ostrane-pennox.example/login?provider=apple&');
    expect(authorizationUrl('facebook', 's', 'c')).toContain('redirect_uri=https%3A%2F%2Fwww.ostrane-pennox.example%2Flogin%3Fprovider%3Dfacebook&scope=email&response_type=code&state=s');
  });
});
