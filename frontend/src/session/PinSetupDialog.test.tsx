// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, it, vi } from 'vitest';
import '../i18n';
import { bridgeAndHost } from '../test/fakeBridge';
import { PinSetupDialog } from './PinSetupDialog';
import { SessionContext } from './SessionContext';

const fixture = bridgeAndHost();

async function setUp(modeSet: () => Promise<unknown>) {
  fixture.fake.invoke.mockImplementation(async (cmd) => (cmd === 'offline_pin_set' ? { success: true, error: null, userId: null } : modeSet()));
  const onSuccess = vi.fn();
  const root = createRoot(fixture.host);
  const session = { isConnected: true, accessToken: 't', user: { id: 'u1', username: 'ana', email: 'a@b.c' } };
  await act(async () =>
    root.render(
      <SessionContext.Provider value={{ session, setSession: () => {} }}>
        <PinSetupDialog showOnFirstLogin onSuccess={onSuccess} onClose={() => {}} />
      </SessionContext.Provider>,
    ),
  );
  for (const id of ['#pin-setup', '#pin-confirm']) {
    const input = fixture.host.querySelector<HTMLInputElement>(id)!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, '1234');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }
  await act(async () => fixture.host.querySelector<HTMLButtonElement>('#pin-setup-submit')!.click());
  return { root, onSuccess };
}

it('the PIN set, the offline settings stored: the dialog is done', async () => {
  const { root, onSuccess } = await setUp(async () => true);
  expect(fixture.fake.invoke).toHaveBeenCalledWith('offline_mode_set', { data: { enabled: true, syncIntervalDays: 30 } });
  expect(onSuccess).toHaveBeenCalledTimes(1);
  act(() => root.unmount());
});

it('the PIN set but the offline settings not stored: the dialog stays with the error', async () => {
  const { root, onSuccess } = await setUp(async () => Promise.reject('Failed to write config'));
  expect(onSuccess).not.toHaveBeenCalled();
  expect(fixture.host.querySelector('#pin-setup-error')?.textContent).toBe('Erreur lors de la configuration du PIN.');
  expect(fixture.host.querySelector<HTMLButtonElement>('#pin-setup-submit')!.disabled).toBe(false);
  act(() => root.unmount());
});
