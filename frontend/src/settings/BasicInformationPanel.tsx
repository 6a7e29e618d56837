// First cut: the panel is written next.
export { PanelPending as BasicInformationPanel } from './PanelPending';
