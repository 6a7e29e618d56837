// The editor's display preferences under localStorage "userEditorSettings": stored fields merged
// over the defaults, numbers brought into their ranges, written 100 ms after the last change.
export interface EditorSettings {
  zoomLevel: number;
  lineHeight: number;
  theme: 'clair' | 'sombre' | 'sépia';
  fontFamily: string;
  maxWidth: number;
  focusMode: boolean;
}

export const kEditorDefaults: EditorSettings = {
  zoomLevel: 3,
  lineHeight: 1.5,
  theme: 'sombre',
  fontFamily: 'lora',
  maxWidth: 768,
  focusMode: false,
};

export const kZoomPixels = [14, 16, 18, 20, 22] as const;
export const kLineHeights = [1.2, 1.5, 1.75, 2] as const;
export const kFontFamilies = ['lora', 'serif', 'sans-serif', 'monospace'] as const;
const kStorageKey = 'userEditorSettings';

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** Stored fields win where they have the right type; numbers are brought into their ranges. */
export function mergeEditorSettings(stored: unknown): EditorSettings {
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return { ...kEditorDefaults };
  const s = stored as Record<string, unknown>;
  const d = kEditorDefaults;
  return {
    zoomLevel: finite(s.zoomLevel) ? clamp(Math.round(s.zoomLevel), 1, 5) : d.zoomLevel,
    lineHeight: finite(s.lineHeight) && s.lineHeight > 0 ? clamp(s.lineHeight, 1, 3) : d.lineHeight,
    theme: s.theme === 'clair' || s.theme === 'sombre' || s.theme === 'sépia' ? s.theme : d.theme,
    // An unknown face is kept as stored; the page maps it to the default when it draws.
    fontFamily: typeof s.fontFamily === 'string' && s.fontFamily !== '' ? s.fontFamily : d.fontFamily,
    // The nearest step of 50 px, a tie going to the smaller.
    maxWidth: finite(s.maxWidth) ? clamp(Math.ceil(s.maxWidth / 50 - 0.5) * 50, 600, 1200) : d.maxWidth,
    focusMode: typeof s.focusMode === 'boolean' ? s.focusMode : d.focusMode,
  };
}

/** The face the page draws with: one of the four, else Lora. */
export function drawnFontFamily(settings: EditorSettings): (typeof kFontFamilies)[number] {
  return (kFontFamilies as readonly string[]).includes(settings.fontFamily)
    ? (settings.fontFamily as (typeof kFontFamilies)[number])
    : 'lora';
}

export function readEditorSettings(storage: Storage | undefined = globalThis.localStorage): EditorSettings {
  try {
    const raw = storage?.getItem(kStorageKey);
    return mergeEditorSettings(raw ? JSON.parse(raw) : null);
  } catch {
    return { ...kEditorDefaults };
  }
}

/** A writer that stores the latest settings 100 ms after the last change; onError on failure. */
export function editorSettingsWriter(onError: () => void, storage: Storage | undefined = globalThis.localStorage) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (settings: EditorSettings) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      try {
        storage?.setItem(kStorageKey, JSON.stringify(settings));
      } catch {
        onError();
      }
    }, 100);
  };
}
