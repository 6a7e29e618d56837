// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { AlertArea, AlertProvider, shownMs, useAlerts, type AlertsValue } from './alerts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
let alerts: AlertsValue;

function Grab() {
  alerts = useAlerts();
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() =>
    root.render(
      <AlertProvider>
        <Grab />
      </AlertProvider>,
    ),
  );
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

/** The provider with the main window's alert area. */
const withArea = () =>
  act(() =>
    root.render(
      <AlertProvider>
        <Grab />
        <AlertArea />
      </AlertProvider>,
    ),
  );
const shown = () => host.querySelector('[data-alert="info"]');
const pass = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
const kLong =
  'Le texte de « Chapitre 1 » a changé sur un autre appareil pendant que vous écriviez ici : votre texte non enregistré reste ouvert, et l’autre texte est gardé dans « Chapitre 1 (copie en conflit, 2026-12-18 09:00) ».';

it.each([
  { case: 'a short text goes after five seconds', text: 'Enregistré', gone: 5100 },
  { case: 'a long text stays as long as a slow reader needs', text: kLong, gone: shownMs(kLong) + 300 },
])('$case', ({ text, gone }) => {
  act(() => alerts.showInfo(text));
  pass(gone - 400);
  expect(shown()?.textContent).toContain(text.slice(0, 20));
  pass(400);
  expect(shown()).toBeNull();
});

it.each([
  { by: 'the pointer over it', take: (el: Element) => el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })), leave: (el: Element) => el.dispatchEvent(new MouseEvent('mouseout', { bubbles: true })) },
  { by: 'the focus on its close button', take: (el: Element) => el.querySelector('button')!.focus(), leave: (el: Element) => el.querySelector('button')!.blur() },
])('held by $by, it stays, and shows its full time again once let go', ({ take, leave }) => {
  act(() => alerts.showInfo('Le champ rôle de « Alma » a été modifié sur deux appareils.'));
  const el = shown()!;
  pass(3000);
  act(() => void take(el));
  pass(60000);
  expect(shown()).not.toBeNull();
  act(() => void leave(el));
  pass(4800);
  expect(shown()).not.toBeNull();
  pass(600);
  expect(shown()).toBeNull();
});

it('the main window’s alerts come into a live region that was in the page before them', () => {
  withArea();
  const region = host.querySelector('[aria-live="polite"]');
  expect(region).not.toBeNull();
  expect(region?.textContent).toBe('');
  act(() => alerts.showInfo('Le champ rôle de « Alma » a été modifié sur deux appareils.'));
  expect(shown()?.closest('[aria-live]')).toBe(region);
  expect(shown()?.getAttribute('role')).toBe('status');
});

const texts = (kind: string) => [...host.querySelectorAll(`[data-alert="${kind}"]`)].map((a) => a.textContent ?? '');
const copyNote = (n: number) => `Le texte de « Chapitre ${n} » a changé sur deux appareils : l’autre texte est gardé dans une copie en conflit.`;

it.each([
  { case: 'two notes of two copies: both show', kind: 'info' as const, sent: [copyNote(1), copyNote(2)], boxes: 2 },
  { case: 'the same note twice: it shows once', kind: 'info' as const, sent: [copyNote(1), copyNote(1)], boxes: 1 },
  { case: 'more notes than fit: the newest takes the rest in', kind: 'info' as const, sent: [1, 2, 3, 4, 5].map(copyNote), boxes: 3 },
  { case: 'a newer error outdates the one before', kind: 'error' as const, sent: ['Pas encore enregistré.', 'Échec de l’enregistrement.'], boxes: 1, kept: ['Échec de l’enregistrement.'] },
])('$case', ({ kind, sent, boxes, kept }) => {
  for (const text of sent) act(() => (kind === 'info' ? alerts.showInfo(text) : alerts.showError(text)));
  const shownNow = texts(kind);
  expect(shownNow).toHaveLength(boxes);
  for (const text of kept ?? sent) expect(shownNow.join('\n')).toContain(text);
});

/**
 * The text a live region is given while `run` runs: each node added inside one, or, inside a part
 * read out whole (a status or an alert, unless it says otherwise), that part's whole text again.
 */
function heardWhile(run: () => void): string[] {
  const heard: string[] = [];
  const hear = (records: MutationRecord[]) => {
    for (const r of records)
      for (const node of r.addedNodes) {
        const at = node instanceof Element ? node : node.parentElement;
        if (!at?.closest('[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"]')) continue;
        const whole = at.closest('[aria-atomic], [role="status"], [role="alert"]');
        heard.push((whole && whole.getAttribute('aria-atomic') !== 'false' ? whole : node).textContent ?? '');
      }
  };
  const observer = new MutationObserver(hear);
  observer.observe(host, { childList: true, subtree: true });
  run();
  hear(observer.takeRecords());
  observer.disconnect();
  return heard;
}

it('many notes told a few at a time: each is given to the live region once, and the one that gathers them goes in bounded time', () => {
  withArea();
  const sent = Array.from({ length: 50 }, (_, i) => copyNote(i + 1));
  const heard: string[] = [];
  for (let i = 0; i < sent.length; i += 4) heard.push(...heardWhile(() => act(() => sent.slice(i, i + 4).forEach((text) => alerts.showInfo(text)))));
  expect(heard.join('').length).toBe(sent.join('').length);
  expect(texts('info').join('')).toBe(sent.join(''));
  // Told again, a note shown is not read out again.
  expect(heardWhile(() => act(() => alerts.showInfo(copyNote(30))))).toEqual([]);
  pass(30000 + 300);
  expect(texts('info')).toEqual([]);
});
