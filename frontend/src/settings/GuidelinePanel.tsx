// First cut: the panel is written next.
export { PanelPending as GuidelinePanel } from './PanelPending';
