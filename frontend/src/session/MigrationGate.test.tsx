// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, it } from 'vitest';
import '../i18n';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { MigrationGate, startMigrationCheck } from './MigrationGate';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
afterEach(removeFakeBridge);

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
};

it('the check asked before the first render is the gate’s own: asked once, then what it guards shows; a retry asks again', async () => {
  const fake = installFakeBridge('main');
  const answers = [{ migrated: false, error: null }, { migrated: false, error: 'disk full' }, { migrated: false, error: null }];
  fake.invoke.mockImplementation(async () => answers.shift());
  startMigrationCheck();
  startMigrationCheck();
  expect(fake.invoke).toHaveBeenCalledTimes(1);
  const host = document.createElement('div');
  const root = createRoot(host);
  await act(async () => root.render(<MigrationGate><p id="inside">library</p></MigrationGate>));
  await settle();
  expect(fake.invoke).toHaveBeenCalledTimes(1);
  expect(host.querySelector('#inside')).not.toBeNull();
  act(() => root.unmount());

  // A gate mounted later (another page of the window) asks for itself; its retry asks once more.
  const again = createRoot(host);
  await act(async () => again.render(<MigrationGate><p id="inside">library</p></MigrationGate>));
  await settle();
  expect(host.querySelector('#migration-gate')?.getAttribute('data-state')).toBe('error');
  await act(async () => host.querySelector<HTMLButtonElement>('#migration-gate button')!.click());
  await settle();
  expect(host.querySelector('#inside')).not.toBeNull();
  expect(fake.invoke).toHaveBeenCalledTimes(3);
  act(() => again.unmount());
});
