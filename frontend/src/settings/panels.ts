// The panels of the book and series settings dialogs, in the order of their side lists. Each
// panel is a module of its own, loaded when it is first chosen; it takes no props and reads the
// open book (useCurrentBook) or, in the series dialog, the series (useSettingsOwner). A panel with
// a save button hands its save operation to the dialog with useSettingsSave.
import type { ComponentType, LazyExoticComponent } from 'react';
import { lazyModule } from '../shared/lazyModule';
import type { TextKey } from './ui';

/** The optional editors a book switches on and off; `lumora` is the assistant. */
export type BookTool = 'worlds' | 'locations' | 'characters' | 'spells' | 'notes' | 'lumora';

export interface SettingsPanel {
  id: string;
  labelKey: TextKey;
  /** The book switch shown beside the panel's name. */
  tool?: BookTool;
  /** Whether the dialog shows its save button for this panel. */
  save?: boolean;
  component: LazyExoticComponent<ComponentType>;
}


export const bookSettingsPanels: SettingsPanel[] = [
  { id: 'basic-information', labelKey: 'bookSettingOption.basicInformation', save: true, component: lazyModule(() => import('./BasicInformationPanel'), 'BasicInformationPanel') },
  { id: 'guide-line', labelKey: 'bookSettingOption.guideLine', save: true, component: lazyModule(() => import('./GuidelinePanel'), 'GuidelinePanel') },
  { id: 'story', labelKey: 'bookSettingOption.storyPlan', save: true, component: lazyModule(() => import('../story/plan/StoryPlanPanel'), 'StoryPlanPanel') },
  { id: 'world', labelKey: 'bookSettingOption.manageWorlds', tool: 'worlds', component: lazyModule(() => import('../story/panels/WorldsPanel'), 'WorldsPanel') },
  { id: 'locations', labelKey: 'bookSettingOption.yourLocations', tool: 'locations', component: lazyModule(() => import('../story/panels/LocationsPanel'), 'LocationsPanel') },
  { id: 'characters', labelKey: 'bookSettingOption.characters', tool: 'characters', component: lazyModule(() => import('../story/panels/CharactersPanel'), 'CharactersPanel') },
  { id: 'spells', labelKey: 'bookSettingOption.spells', tool: 'spells', component: lazyModule(() => import('../story/panels/SpellsPanel'), 'SpellsPanel') },
  { id: 'notes', labelKey: 'bookSettingOption.notes', tool: 'notes', component: lazyModule(() => import('../story/panels/NotesPanel'), 'NotesPanel') },
  { id: 'lumora', labelKey: 'bookSettingOption.lumora', tool: 'lumora', save: true, component: lazyModule(() => import('./AssistantSettingsPanel'), 'AssistantSettingsPanel') },
  { id: 'export', labelKey: 'bookSettingOption.export', component: lazyModule(() => import('../assistant/ExportPanel'), 'ExportPanel') },
];

export const seriesSettingsPanels: SettingsPanel[] = [
  { id: 'basic-information', labelKey: 'seriesSettingOption.basicInformation', save: true, component: lazyModule(() => import('./SeriesBasicInformationPanel'), 'SeriesBasicInformationPanel') },
  { id: 'books', labelKey: 'seriesSettingOption.books', save: true, component: lazyModule(() => import('./SeriesBooksPanel'), 'SeriesBooksPanel') },
  { id: 'characters', labelKey: 'seriesSettingOption.characters', component: lazyModule(() => import('../story/panels/CharactersPanel'), 'SeriesCharactersPanel') },
  { id: 'worlds', labelKey: 'seriesSettingOption.worlds', component: lazyModule(() => import('../story/panels/WorldsPanel'), 'SeriesWorldsPanel') },
  { id: 'locations', labelKey: 'seriesSettingOption.locations', component: lazyModule(() => import('../story/panels/LocationsPanel'), 'SeriesLocationsPanel') },
  { id: 'spells', labelKey: 'seriesSettingOption.spells', component: lazyModule(() => import('../story/panels/SpellsPanel'), 'SeriesSpellsPanel') },
];

/** The panel the book settings dialog opens on. */
export const firstSettingsPanel = 'basic-information';
