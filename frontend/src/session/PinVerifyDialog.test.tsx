// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import '../i18n';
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
  expect([error(), failures()]).toEqual(['Invalid PIN', '1']);
  expect(host.querySelector('#pin-verify-remaining')?.textContent).toMatch(/2/);
  await type('2222');
  await type('3333');
  expect(error()).toBe('Trop de tentatives. Veuillez vous reconnecter en ligne.');
  expect(host.querySelector<HTMLInputElement>('#pin-verify')!.disabled).toBe(true);
  act(() => root.unmount());
});

it("the back end's own lock-out is shown as an error and not counted", async () => {
  fake.invoke.mockRejectedValue('Too many failed attempts. Try again later.');
  const root = createRoot(host);
  await act(async () => root.render(<PinVerifyDialog onSuccess={() => {}} />));
  await type('1111');
  expect([error(), failures()]).toEqual(['Erreur lors de la vérification du PIN.', '0']);
  act(() => root.unmount());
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
