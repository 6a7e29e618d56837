// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import '../../i18n';
import { GuidedTour, type TourStep } from './GuidedTour';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

// Two steps without a target: nothing to lay out, so jsdom places them as the window would.
const stepsIn = (lang: 'fr' | 'en'): TourStep[] => [
  { id: 'welcome', title: lang === 'fr' ? 'Bienvenue' : 'Welcome', content: lang === 'fr' ? 'Votre atelier.' : 'Your workshop.', x: 50, y: 50 },
  { id: 'end', title: lang === 'fr' ? 'À vous' : 'Over to you', content: lang === 'fr' ? 'Bonne écriture.' : 'Happy writing.', x: 40, y: 60 },
];

const card = () => document.querySelector('#guided-tour-t [role="dialog"]');
const render = (steps: TourStep[]) => act(() => root.render(<GuidedTour tourId="t" steps={steps} onComplete={() => {}} onClose={() => {}} />));
// In steps: what the tour sets on one timer's end is rendered before its next timer is awaited.
async function wait(ms: number) {
  for (let t = 0; t < ms; t += 50) await act(() => vi.advanceTimersByTimeAsync(50));
}

test('new texts for the same steps (a language switch) change the card where it stands, on every step', async () => {
  render(stepsIn('fr'));
  await wait(3000);
  for (const [step, fr, en, button] of [
    ['welcome', 'Bienvenue', 'Welcome', '#tour-next'],
    ['end', 'À vous', 'Over to you', '#tour-finish'],
  ] as const) {
    render(stepsIn('fr'));
    const shown = card();
    expect(shown?.querySelector('h2')?.textContent).toBe(fr);
    expect(document.getElementById('guided-tour-t')?.dataset.step).toBe(step);
    render(stepsIn('en'));
    // At once and for good: the card, the mask and the button never leave the screen.
    for (let i = 0; i < 10; i++) {
      expect(card(), `${step} after ${i * 100} ms`).toBe(shown);
      expect(card()?.querySelector('h2')?.textContent).toBe(en);
      expect(document.querySelector(`#guided-tour-t ${button}`)).not.toBeNull();
      expect(document.querySelector('#guided-tour-t [data-testid="tour-mask"]')).not.toBeNull();
      await wait(100);
    }
    act(() => (document.querySelector(button) as HTMLElement).click());
    await wait(3000);
  }
});

test('a step whose target is drawn late is kept while the screen says it is loading, and left out once it is not', async () => {
  const steps: TourStep[] = [
    { id: 'welcome', title: 'Bienvenue', content: '', x: 50, y: 50 },
    { id: 'late', title: 'Ajouter', content: '', targetSelector: '#late' },
  ];
  const count = () => card()?.querySelector('p')?.textContent;
  for (const { busy, total } of [
    { busy: true, total: 2 },
    { busy: false, total: 1 },
  ]) {
    const loading = document.createElement('div');
    if (busy) loading.setAttribute('aria-busy', 'true');
    document.body.append(loading);
    render(steps);
    // The screen's list arrives after some seconds on a slow machine.
    await wait(4000);
    const late = document.createElement('button');
    late.id = 'late';
    loading.replaceWith(late);
    await wait(3000);
    expect(count(), `busy: ${busy}`).toBe(`Étape 1 sur ${total}`);
    act(() => root.unmount());
    late.remove();
    root = createRoot(host);
  }
});
