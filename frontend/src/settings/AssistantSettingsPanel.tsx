// First cut: the panel is written next.
export { PanelPending as AssistantSettingsPanel } from './PanelPending';
