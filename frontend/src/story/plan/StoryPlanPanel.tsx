// First cut: the panel is written next.
export { PanelPending as StoryPlanPanel } from '../../settings/PanelPending';
