// First cut: the panel is written next.
export { PanelPending as SeriesBasicInformationPanel } from './PanelPending';
