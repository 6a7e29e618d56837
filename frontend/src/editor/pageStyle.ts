// How the display preferences shape the page: its width, text size, line spacing and face.
import { drawnFontFamily, type EditorSettings } from '../i18n/editorSettings';

/** The nearest of `steps`; a tie goes to the smaller. */
export function nearest(value: number, steps: readonly number[]): number {
  let best = steps[0];
  for (const s of steps) if (Math.abs(s - value) < Math.abs(best - value)) best = s;
  return best;
}

const kWidthSteps = [600, 650, 700, 750, 800, 850, 900, 950, 1000, 1050, 1100, 1150, 1200];
const kWidthRem: Record<number, string> = { 600: '36rem', 650: '42rem', 700: '48rem', 750: '56rem', 800: '64rem', 850: '72rem', 900: '80rem' };

/** The page's maximum width: `maxWidth` snapped to a step of 50 px; 950 and above fill the width. */
export function pageMaxWidth(maxWidth: number): string {
  return kWidthRem[nearest(maxWidth, kWidthSteps)] ?? '100%';
}

const kBodyRem = [0.875, 1, 1.125, 1.25, 1.5];

/** The body text size of zoom level 1 to 5 (outside values take the nearest end). */
export function bodySizeRem(zoomLevel: number): number {
  const level = Math.min(5, Math.max(1, Math.round(Number.isFinite(zoomLevel) ? zoomLevel : 3)));
  return kBodyRem[level - 1];
}

const kLineSteps = [1.2, 1.5, 1.75, 2];
const kLineApplied: Record<number, number> = { 1.2: 1.25, 1.5: 1.5, 1.75: 1.625, 2: 2 };

export function appliedLineHeight(lineHeight: number): number {
  return kLineApplied[nearest(Number.isFinite(lineHeight) ? lineHeight : 1.5, kLineSteps)];
}

const kFontStacks = {
  lora: "'Lora', Georgia, serif",
  serif: "Georgia, 'Times New Roman', 'DejaVu Serif', serif",
  'sans-serif': "system-ui, -apple-system, 'Segoe UI', 'DejaVu Sans', sans-serif",
  monospace: "ui-monospace, 'SFMono-Regular', 'DejaVu Sans Mono', Menlo, monospace",
} as const;

export type PageTheme = 'clair' | 'sépia' | 'sombre';

/** "clair" and "sépia" as they are; anything else is the dark page of the application. */
export function pageTheme(theme: string): PageTheme {
  return theme === 'clair' || theme === 'sépia' ? theme : 'sombre';
}

/** CSS custom properties that the page's style sheet reads. */
export function pageVariables(settings: EditorSettings): Record<string, string> {
  const body = bodySizeRem(settings.zoomLevel);
  return {
    '--page-max-width': pageMaxWidth(settings.maxWidth),
    '--page-font-size': `${body}rem`,
    '--page-h1-size': `${+(body * 1.7).toFixed(4)}rem`,
    '--page-h2-size': `${+(body * 1.4).toFixed(4)}rem`,
    '--page-h3-size': `${+(body * 1.2).toFixed(4)}rem`,
    '--page-line-height': String(appliedLineHeight(settings.lineHeight)),
    '--page-font-family': kFontStacks[drawnFontFamily(settings)],
  };
}

/**
 * WebKit engines other than Chrome, Chromium and Edge (the application's own window among them)
 * draw the first-line indent badly, so it is off there and a notice says so.
 */
export function indentIsDisabled(userAgent: string): boolean {
  const webkit = /AppleWebKit/i.test(userAgent);
  const chromium = /Chrome|Chromium|CriOS|Edg\//i.test(userAgent);
  return webkit && !chromium;
}
