// The panels of the right bar, in the order of its column of buttons. Each is a module of its own,
// loaded the first time it opens; a panel takes no props and reads the frame's contexts.
import type { ComponentType, LazyExoticComponent } from 'react';
import { lazyModule } from '../shared/lazyModule';

export type RightBarPanelId =
  | 'assistant'
  | 'worlds'
  | 'locations'
  | 'characters'
  | 'spells'
  | 'dictionary'
  | 'synonyms'
  | 'conjugation'
  | 'encyclopedia'
  | 'notes';

export type LazyPanel = LazyExoticComponent<ComponentType>;

export const rightBarPanels: Record<RightBarPanelId, LazyPanel> = {
  assistant: lazyModule(() => import('../assistant/AssistantPanel'), 'AssistantPanel'),
  worlds: lazyModule(() => import('../story/panels/WorldsPanel'), 'WorldsRightPanel'),
  locations: lazyModule(() => import('../story/panels/LocationsPanel'), 'LocationsRightPanel'),
  characters: lazyModule(() => import('../story/panels/CharactersPanel'), 'CharactersRightPanel'),
  spells: lazyModule(() => import('../story/panels/SpellsPanel'), 'SpellsRightPanel'),
  dictionary: lazyModule(() => import('../assistant/DictionaryTool'), 'DictionaryTool'),
  synonyms: lazyModule(() => import('../assistant/SynonymsTool'), 'SynonymsTool'),
  conjugation: lazyModule(() => import('../assistant/ConjugationTool'), 'ConjugationTool'),
  encyclopedia: lazyModule(() => import('../assistant/EncyclopediaTool'), 'EncyclopediaTool'),
  notes: lazyModule(() => import('../story/panels/NotesPanel'), 'NotesRightPanel'),
};

/** The column's order. */
export const kRightBarOrder: readonly RightBarPanelId[] = [
  'assistant',
  'worlds',
  'locations',
  'characters',
  'spells',
  'dictionary',
  'synonyms',
  'conjugation',
  'encyclopedia',
  'notes',
];
