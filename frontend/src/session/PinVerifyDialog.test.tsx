// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '../i18n';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { PinVerifyDialog } from './PinVerifyDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
let fake: ReturnType<typeof installFakeBridge>;
let host: HTMLDivElement;
beforeEach(() => {
  fake = installFakeBridge('main');
  host = document.createElement('div');
  document.body.append(host);
});
afterEach(() => {
  host.remove();
  removeFakeBridge();
});

async function type(pin: string) {
  const input = host.querySelector<HTMLInputElement>('#pin-verify')!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, pin);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => host.querySelector<HTMLButtonElement>('#pin-verify-submit')!.click());
}
const error = () => host.querySelector('#pin-verify-error')?.textContent;
const failures = () => host.querySelector<HTMLElement>('#pin-verify-dialog')!.dataset.failures;

it('three refusals lock the dialog; the third shows the lock-out text', async () => {
  fake.invoke.mockResolvedValue({ success: false, error: 'Invalid PIN', userId: null });
  const root = createRoot(host);
  await act(async () => root.render(<PinVerifyDialog onSuccess={() => {}} />));
  await type('1111');
  expect([error(), failures()]).toEqual(['Code PIN incorrect.', '1']);
  expect(host.querySelector('#pin-verify-remaining')?.textContent).toBe('Encore 2 essais.');
  await type('2222');
  expect(host.querySelector('#pin-verify-remaining')?.textContent).toBe('Encore 1 essai.');
  await type('3333');
  expect(error()).toBe('Trop de tentatives. Veuillez vous reconnecter en ligne.');
  expect(host.querySelector<HTMLInputElement>('#pin-verify')!.disabled).toBe(true);
  act(() => root.unmount());
});

it("the back end's own lock-out is shown with its wait and not counted", async () => {
  fake.invoke.mockRejectedValue('Too many attempts. Try again in 272 seconds.');
  const root = createRoot(host);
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
  ])('%s: %j', async (lang, answer, shown) => {
    await i18n.changeLanguage(lang);
    if (answer instanceof Error) fake.invoke.mockRejectedValue(answer.message);
    else fake.invoke.mockResolvedValue(answer);
    const root = createRoot(host);
    await act(async () => root.render(<PinVerifyDialog onSuccess={() => {}} />));
    await type('1111');
    expect(error()).toBe(shown);
    act(() => root.unmount());
  });
});

it('a short PIN is refused without a call; a right one reaches onSuccess', async () => {
  const onSuccess = vi.fn();
  fake.invoke.mockResolvedValue({ success: true, error: null, userId: 'u1' });
  const root = createRoot(host);
  await act(async () => root.render(<PinVerifyDialog onSuccess={onSuccess} />));
  await type('12');
  expect(error()).toBe('Veuillez entrer votre code PIN.');
  expect(fake.invoke).not.toHaveBeenCalled();
  await type('1234');
  expect(fake.invoke).toHaveBeenCalledWith('offline_pin_verify', { data: { pin: '1234' } });
  expect(onSuccess).toHaveBeenCalledWith('u1');
  act(() => root.unmount());
});
