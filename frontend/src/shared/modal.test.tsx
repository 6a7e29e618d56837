// @vitest-environment jsdom
import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import '../i18n';
import { ConfirmDialog } from './ConfirmDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom lays nothing out; the focus rules look only at what is drawn.
Element.prototype.getClientRects = function () {
  return [{}] as unknown as DOMRectList;
};

let host: HTMLDivElement;
let root: Root;
const cancelled = vi.fn();

function Opener() {
  const [open, setOpen] = useState<'outer' | 'both' | null>(null);
  return (
    <>
      <button id="opener" type="button" onClick={() => setOpen('outer')}>
        open
      </button>
      {open && (
        <ConfirmDialog
          id="outer"
          title="Supprimer ?"
          onConfirm={() => setOpen('both')}
          onCancel={() => {
            cancelled('outer');
            setOpen(null);
          }}
        >
          <input id="field" />
        </ConfirmDialog>
      )}
      {open === 'both' && (
        <ConfirmDialog
          id="inner"
          title="Vraiment ?"
          onConfirm={() => {}}
          onCancel={() => {
            cancelled('inner');
            setOpen('outer');
          }}
        >
          -
        </ConfirmDialog>
      )}
    </>
  );
}

const key = (k: string, shift = false) =>
  act(async () => {
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: k, shiftKey: shift, bubbles: true, cancelable: true }));
  });
const focused = () => (document.activeElement as HTMLElement | null)?.id || document.activeElement?.textContent;

beforeEach(async () => {
  cancelled.mockReset();
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root.render(<Opener />));
  const opener = document.getElementById('opener')!;
  opener.focus();
  await act(async () => opener.click());
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

test('focus moves into an opened dialog and Tab keeps it there, both ways', async () => {
  expect(focused()).toBe('field');
  await key('Tab', true);
  expect(focused()).toBe('outer-confirm');
  await key('Tab');
  expect(focused()).toBe('field');
});

test('Escape is the Cancel of the topmost dialog only, and focus goes back to what opened each', async () => {
  const yes = document.getElementById('outer-confirm')!;
  yes.focus();
  await act(async () => yes.click());
  expect(document.getElementById('inner')!.contains(document.activeElement)).toBe(true);
  await key('Escape');
  expect(cancelled.mock.calls).toEqual([['inner']]);
  expect(focused()).toBe('outer-confirm');
  await key('Escape');
  expect(cancelled.mock.calls).toEqual([['inner'], ['outer']]);
  expect(document.getElementById('outer')).toBeNull();
  expect(focused()).toBe('opener');
});

test('focus sent behind an open dialog by other means than its Tab comes back to where it was', async () => {
  const field = document.getElementById('field')!;
  expect(document.activeElement).toBe(field);
  // What the engine does with a key the dialog did not hear as Tab: focus lands on the page's opener.
  await act(async () => document.getElementById('opener')!.focus());
  expect(focused()).toBe('field');
});

test('Shift+Tab named by its key code alone still wraps', async () => {
  await act(async () => {
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 9, shiftKey: true, bubbles: true, cancelable: true }));
  });
  expect(focused()).toBe('outer-confirm');
});
