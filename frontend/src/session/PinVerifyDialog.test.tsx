// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterAll, describe, expect, it, vi } from 'vitest';
import i18n from '../i18n';
import { bridgeAndHost } from '../test/fakeBridge';
import { PinVerifyDialog } from './PinVerifyDialog';

const fixture = bridgeAndHost();

async function type(pin: string) {
  const input = fixture.host.querySelector<HTMLInputElement>('#pin-verify')!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, pin);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => fixture.host.querySelector<HTMLButtonElement>('#pin-verify-submit')!.click());
}
const error = () => fixture.host.querySelector('#pin-verify-error')?.textContent;
const failures = () => fixture.host.querySelector<HTMLElement>('#pin-verify-dialog')!.dataset.failures;

it('three refusals lock the dialog; the third shows the lock-out text', async () => {
  fixture.fake.invoke.mockResolvedValue({ success: false, error: 'Invalid PIN', userId: null });
  const root = createRoot(fixture.host);
  await act(async () => root.render(<PinVerifyDialog onSuccess={() => {}} />));
  await type('1111');
  expect([error(), failures()]).toEqual(['Code PIN incorrect.', '1']);
  expect(fixture.host.querySelector('#pin-verify-remaining')?.textContent).toBe('Encore 2 essais.');
  await type('2222');
  expect(fixture.host.querySelector('#pin-verify-remaining')?.textContent).toBe('Encore 1 essai.');
  await type('3333');
  expect(error()).toBe('Trop de tentatives. Veuillez vous reconnecter en ligne.');
  expect(fixture.host.querySelector<HTMLInputElement>('#pin-verify')!.disabled).toBe(true);
  act(() => root.unmount());
});

it("the back end's own lock-out is shown with its wait and not counted", async () => {
  fixture.fake.invoke.mockRejectedValue('Too many attempts. Try again in 272 seconds.');
  const root = createRoot(fixture.host);
  await act(async () => root.render(<PinVerifyDialog onSuccess={() => {}} />));
  await type('1111');
  expect([error(), failures()]).toEqual(['Trop de tentatives. Réessayez dans 4 min 32 s.', '0']);
  act(() => root.unmount());
});

describe("the back end's answers in both languages", () => {
  afterAll(() => i18n.changeLanguage('fr'));
  it.each([
    ['fr', { success: false, error: 'Invalid PIN', userId: null }, 'Code PIN incorrect.'],
    ['en', { success: false, error: 'Invalid PIN', userId: null }, 'Incorrect PIN.'],
    ['fr', { success: false, error: 'No encryption key found', userId: null }, 'La clé de vos données locales est introuvable.'],
    ['en', { success: false, error: 'Something new', userId: null }, 'Something new'],
    ['en', new Error('Too many attempts. Try again in 300 seconds.'), 'Too many attempts. Try again in 5 min 00 s.'],
    ['fr', new Error('Too many attempts. Try again in 42 seconds.'), 'Trop de tentatives. Réessayez dans 42 s.'],
    ['en', new Error('Keyring unavailable'), 'Error while verifying PIN.'],
    ['en', new Error('database disk image is malformed\n[library:damaged] /d/ostrane-local-u1.db'),
      "This computer's library could not be opened. Its file is damaged: it no longer reads whole. Nothing was changed: the file was left as it was. /d/ostrane-local-u1.db"],
  ])('%s: %j', async (lang, answer, shown) => {
    await i18n.changeLanguage(lang);
    if (answer instanceof Error) fixture.fake.invoke.mockRejectedValue(answer.message);
    else fixture.fake.invoke.mockResolvedValue(answer);
    const root = createRoot(fixture.host);
    await act(async () => root.render(<PinVerifyDialog onSuccess={() => {}} />));
    await type('1111');
    expect(error()).toBe(shown);
    act(() => root.unmount());
  });
});

it('a short PIN is refused without a call; a right one reaches onSuccess', async () => {
  const onSuccess = vi.fn();
  fixture.fake.invoke.mockResolvedValue({ success: true, error: null, userId: 'u1' });
  const root = createRoot(fixture.host);
  await act(async () => root.render(<PinVerifyDialog onSuccess={onSuccess} />));
  await type('12');
  expect(error()).toBe('Veuillez entrer votre code PIN.');
  expect(fixture.fake.invoke).not.toHaveBeenCalled();
  await type('1234');
  expect(fixture.fake.invoke).toHaveBeenCalledWith('offline_pin_verify', { data: { pin: '1234' } });
  expect(onSuccess).toHaveBeenCalledWith('u1');
  act(() => root.unmount());
});
