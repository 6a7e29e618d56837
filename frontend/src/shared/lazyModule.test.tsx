// @vitest-environment jsdom
import { act, Suspense } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, it } from 'vitest';
import { preloadableModule } from './lazyModule';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function screenModule() {
  let loads = 0;
  const module = preloadableModule(async () => {
    loads += 1;
    return { Screen: (props: { who: string }) => <p>{`library of ${props.who}`}</p> };
  }, 'Screen');
  return { module, loads: () => loads };
}

async function draw(Component: ReturnType<typeof screenModule>['module']['Component']) {
  const host = document.createElement('div');
  const root = createRoot(host);
  // What the first commit shows, before any fetch could end.
  act(() => root.render(<Suspense fallback={<p>waiting</p>}><Component who="Iris" /></Suspense>));
  const first = host.textContent;
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
  const last = host.textContent;
  act(() => root.unmount());
  return { first, last };
}

it('a fetched screen draws in its first commit; one not fetched yet waits, then draws', async () => {
  const cold = screenModule();
  expect(await draw(cold.module.Component)).toEqual({ first: 'waiting', last: 'library of Iris' });

  const warm = screenModule();
  await warm.module.preload();
  await warm.module.preload();
  expect(await draw(warm.module.Component)).toEqual({ first: 'library of Iris', last: 'library of Iris' });
  expect(warm.loads()).toBe(1);
});

it('a failed fetch is tried again by the next preload', async () => {
  let attempt = 0;
  const module = preloadableModule(async () => {
    attempt += 1;
    if (attempt === 1) throw new Error('offline');
    return { Screen: () => <p>shown</p> };
  }, 'Screen');
  await expect(module.preload()).rejects.toThrow('offline');
  await module.preload();
  expect(attempt).toBe(2);
  expect(await draw(module.Component as never)).toEqual({ first: 'shown', last: 'shown' });
});
