// First cut: the panel is written next.
export { PanelPending as SeriesBooksPanel } from './PanelPending';
