// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { pageBackground, tellWhenPainted } from './firstPaint';

let fake: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakeBridge('login');
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
  document.body.replaceChildren();
  document.body.style.backgroundColor = '';
});

it('tells the shell once the root holds its first element, with the page background, and a frame later', async () => {
  document.body.style.backgroundColor = 'rgb(30, 30, 34)';
  const root = document.createElement('div');
  document.body.append(root);
  tellWhenPainted(root);
  // An empty root is nothing to show: the window stays hidden.
  root.append(document.createTextNode(''));
  await vi.advanceTimersByTimeAsync(100);
  expect(fake.window.painted).not.toHaveBeenCalled();
  root.append(document.createElement('main'));
  await vi.advanceTimersByTimeAsync(0);
  expect(fake.window.painted).toHaveBeenCalledTimes(1);
  expect(fake.window.painted).toHaveBeenCalledWith('#1e1e22', false);
  // The animation frames run once the window is mapped: then the frame is told.
  await vi.advanceTimersByTimeAsync(200);
  expect(fake.window.painted).toHaveBeenLastCalledWith('#1e1e22', true);
  root.append(document.createElement('p'));
  await vi.advanceTimersByTimeAsync(200);
  expect(fake.window.painted).toHaveBeenCalledTimes(2);
});

it('reads the background as "#rrggbb", and nothing from a see-through one', () => {
  for (const [css, hex] of [
    ['rgb(251, 251, 250)', '#fbfbfa'],
    ['rgba(0, 0, 0, 0)', ''],
    ['', ''],
  ]) {
    document.body.style.backgroundColor = css;
    expect(pageBackground(), css).toBe(hex);
  }
});
