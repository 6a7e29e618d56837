// The display preferences: text size, line spacing, face, page width, page theme, focus mode.
import { useTranslation } from 'react-i18next';
import { kEditorDefaults, kFontFamilies, kLineHeights, kZoomPixels, type EditorSettings } from '../i18n/editorSettings';
import { nearest } from './pageStyle';

const kZoomKeys = ['Très petit', 'Petit', 'Normal', 'Grand', 'Très grand'] as const;
const kLineKeys = ['lineHeightCompact', 'lineHeightNormal', 'lineHeightSpaced', 'lineHeightDouble'] as const;
const kFontKeys = { lora: 'fontLora', serif: 'fontSerif', 'sans-serif': 'fontSansSerif', monospace: 'fontMonospace' } as const;
const kThemes = ['clair', 'sombre', 'sépia'] as const;

export function PreferencesPanel({ settings, onChange }: { settings: EditorSettings; onChange: (next: EditorSettings) => void }) {
  const { t } = useTranslation();
  const set = <K extends keyof EditorSettings>(key: K, value: EditorSettings[K]) => onChange({ ...settings, [key]: value });
  return (
    <div id="preferences-panel" className="flex flex-col gap-5 p-4 text-sm">
      <h3 className="font-display text-lg">{t('userEditorSettings.displayPreferences')}</h3>
      <label className="pref-field">
        <span>{t('userEditorSettings.textSize')}</span>
        <select id="pref-zoom" value={settings.zoomLevel} onChange={(e) => set('zoomLevel', Number(e.target.value))}>
          {kZoomKeys.map((key, i) => (
            <option key={key} value={i + 1}>{`${t(`userEditorSettings.zoom.${key}`)} (${kZoomPixels[i]}px)`}</option>
          ))}
        </select>
      </label>
      <label className="pref-field">
        <span>{t('userEditorSettings.lineHeight')}</span>
        <select id="pref-line-height" value={String(nearest(settings.lineHeight, kLineHeights))} onChange={(e) => set('lineHeight', Number(e.target.value))}>
          {kLineHeights.map((value, i) => (
            <option key={value} value={String(value)}>{t(`userEditorSettings.${kLineKeys[i]}`)}</option>
          ))}
        </select>
      </label>
      <label className="pref-field">
        <span>{t('userEditorSettings.fontFamily')}</span>
        <select id="pref-font" value={settings.fontFamily} onChange={(e) => set('fontFamily', e.target.value)}>
          {kFontFamilies.map((face) => (
            <option key={face} value={face}>{t(`userEditorSettings.${kFontKeys[face]}`)}</option>
          ))}
        </select>
      </label>
      <label className="pref-field">
        <span>{t('userEditorSettings.maxWidth')} ({settings.maxWidth}px)</span>
        <input id="pref-width" type="range" min={600} max={1200} step={50} value={settings.maxWidth} onChange={(e) => set('maxWidth', Number(e.target.value))} />
        <span className="flex justify-between text-xs text-text-secondary">
          <span>{t('userEditorSettings.maxWidthNarrow')}</span>
          <span>{t('userEditorSettings.maxWidthWide')}</span>
        </span>
      </label>
      <div className="pref-field">
        <span>{t('userEditorSettings.theme')}</span>
        <div className="flex gap-2">
          {kThemes.map((theme) => (
            <button key={theme} type="button" id={`pref-theme-${theme === 'sépia' ? 'sepia' : theme}`} data-active={settings.theme === theme ? 'true' : undefined} className={`pref-theme pref-theme-${theme === 'sépia' ? 'sepia' : theme}`} onClick={() => set('theme', theme)}>
              {t(`userEditorSettings.themeOption.${theme}`)}
            </button>
          ))}
        </div>
      </div>
      <label className="flex items-center gap-2">
        <input id="pref-focus" type="checkbox" checked={settings.focusMode} onChange={(e) => set('focusMode', e.target.checked)} />
        <span>{t('userEditorSettings.focusMode')}</span>
      </label>
      <button type="button" id="pref-reset" className="self-start rounded-lg border border-gray-dark px-3 py-1.5 text-text-secondary hover:text-text-primary" onClick={() => onChange({ ...kEditorDefaults })}>
        {t('userEditorSettings.reset')}
      </button>
    </div>
  );
}
