import { afterEach, describe, expect, it, vi } from 'vitest';
import { drawnFontFamily, editorSettingsWriter, kEditorDefaults, mergeEditorSettings, readEditorSettings } from './editorSettings';

afterEach(() => vi.useRealTimers());

const memory = (initial?: string) => {
  const map = new Map<string, string>(initial === undefined ? [] : [['userEditorSettings', initial]]);
  return { getItem: (k: string) => map.get(k) ?? null, setItem: vi.fn((k: string, v: string) => void map.set(k, v)) } as unknown as Storage & { setItem: ReturnType<typeof vi.fn> };
};

describe('editor preferences', () => {
  it.each([
    ['nothing stored', undefined, kEditorDefaults],
    ['not JSON', '{oops', kEditorDefaults],
    ['an array', '[1,2]', kEditorDefaults],
    ['no focusMode', '{"zoomLevel":4}', { ...kEditorDefaults, zoomLevel: 4, focusMode: false }],
    ['zoom out of range', '{"zoomLevel":9}', { ...kEditorDefaults, zoomLevel: 5 }],
    ['zoom below range', '{"zoomLevel":0}', { ...kEditorDefaults, zoomLevel: 1 }],
    ['width off the steps', '{"maxWidth":1333}', { ...kEditorDefaults, maxWidth: 1200 }],
    ['width between steps', '{"maxWidth":790}', { ...kEditorDefaults, maxWidth: 800 }],
    ['width half-way between steps', '{"maxWidth":625}', { ...kEditorDefaults, maxWidth: 600 }],
    ['wrong types', '{"zoomLevel":"3","theme":"rose","focusMode":"yes"}', kEditorDefaults],
    ['an unknown face kept', '{"fontFamily":"cursive"}', { ...kEditorDefaults, fontFamily: 'cursive' }],
  ])('%s', (_, stored, expected) => {
    expect(readEditorSettings(memory(stored))).toEqual(expected);
  });

  it('draws an unknown face as lora', () => {
    expect(drawnFontFamily(mergeEditorSettings({ fontFamily: 'cursive' }))).toBe('lora');
    expect(drawnFontFamily(mergeEditorSettings({ fontFamily: 'monospace' }))).toBe('monospace');
  });

  it('three changes within 100 ms cause one write of the last', () => {
    vi.useFakeTimers();
    const storage = memory();
    const write = editorSettingsWriter(() => {}, storage);
    write({ ...kEditorDefaults, zoomLevel: 1 });
    vi.advanceTimersByTime(50);
    write({ ...kEditorDefaults, zoomLevel: 2 });
    vi.advanceTimersByTime(50);
    write({ ...kEditorDefaults, zoomLevel: 4 });
    vi.advanceTimersByTime(100);
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    expect(JSON.parse(storage.setItem.mock.calls[0][1]).zoomLevel).toBe(4);
  });

  it('a failed write reports', () => {
    vi.useFakeTimers();
    const onError = vi.fn();
    const storage = { setItem: () => { throw new Error('full'); } } as unknown as Storage;
    editorSettingsWriter(onError, storage)(kEditorDefaults);
    vi.advanceTimersByTime(100);
    expect(onError).toHaveBeenCalledOnce();
  });
});
