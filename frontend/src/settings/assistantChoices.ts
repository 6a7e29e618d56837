// The assistant's fixed choice lists, the subsets a writing level offers, and the short-story
// presets. Shared by the assistant settings of a book and the short-story generator. The labels are
// the lists' own French texts; value 0 is the placeholder: nothing chosen.

export interface Choice {
  value: number;
  label: string;
}

const list = (labels: string[]): Choice[] => labels.map((label, value) => ({ value, label }));

export const positionTypes = list(['Suite', 'Début', 'Fin', 'Introduction', 'Final']);

export const verbTenses = list([
  'Sélectionner un temps verbal.',
  'Passé Simple',
  'Passé Immédiat → Témoignages, récits autobiographiques',
  'Passé Profond → Flashbacks littéraires, tragédies',
  'Présent Brut → Urgence, immersion totale',
  'Présent Réflexif → Méditations philosophiques',
  'Futur Projeté → Prophéties, plans stratégiques',
  'Futur Catastrophe → Dystopies, récits post-apocalyptiques',
  'Imparfait Onirique → Rêves, souvenirs déformés',
  'Conditionnel Hypothétique → Uchronies, réalités alternatives',
  'Subjonctif Angoissé → Drames psychologiques, dilemmes',
  'Mélancolie Composée → Regrets, introspection nostalgique',
  'Urgence Narrative → Urgences',
  'Présent Émotionnel → Émotions intenses',
  'Présent Introspectif → Réflexions profondes',
  'Présent Historique → Histoires historiques',
  'Passé Réflexif → Récits introspectifs',
  'Futur Prophétique → Prophéties, visions apocalyptiques',
  'Conditionnel Visionnaire → Mondes parallèles',
  'Imparfait Poétique → Lyrisme, poésie narrative',
  'Second Person Narrative → Immersion totale',
]);

export const narrativeTypes = list([
  'Sélectionner un type narrative.',
  'Première personne (Je acteur) - Implication émotionnelle',
  'Première personne (Je témoin) - Observation extérieure',
  'Troisième omnisciente - Narration divine, savoir total',
  'Troisième limitée - Focus sur 1 personnage',
  'Deuxième personne (Tu) - Immersion/confrontation',
  'Nous collectif - Voix chorale, destin partagé',
]);

export const dialogueTypes = list([
  'Sélectionner un type de dialogue.',
  'Dialogue direct - Paroles exactes des personnages',
  'Dialogue indirect - Paroles résumées par le narrateur',
  'Dialogue mixte - Mélange de dialogue direct et indirect',
  'Monologue intérieur - Interaction avec soi-même',
]);

export const languages = list([
  'Sélectionner une langue.',
  'Français Canada',
  'Français France',
  'Français Québécois',
  'English Canada',
]);

export const authorLevels = list([
  "Sélectionner un niveau d'écriture",
  'Je suis débutant',
  'Je suis intermédiaire',
  'Je suis avancé',
]);

export const themes = list([
  'Thème défini disponible.',
  "Histoire d'horreur jeune adulte",
  'Horreur adulte',
  'Féerique',
  'Science-fiction dystopique',
  'Romance dramatique',
  'Aventure épique',
  'Conte philosophique',
  'Thriller psychologique',
  'Fantastique sombre',
  'Romance historique',
  'Polar noir',
  'Science-fiction utopique',
  'Conte de fées moderne',
  'Drame familial',
  'Aventure maritime',
  'Fantaisie épique',
  'Romance contemporaine',
  "Thriller d'espionnage",
  'Science-fiction post-apocalyptique',
  'Conte moral',
]);

export type LevelledList = 'narrative' | 'dialogue' | 'theme';

const fullLists: Record<LevelledList, Choice[]> = { narrative: narrativeTypes, dialogue: dialogueTypes, theme: themes };

// What the first two levels offer; every other level offers the whole list.
const levelSubsets: Record<string, Record<LevelledList, number[]>> = {
  '1': { narrative: [1, 3], dialogue: [1, 2], theme: [3, 10, 13, 17, 20] },
  '2': { narrative: [1, 2, 3, 4], dialogue: [1, 2, 3], theme: [1, 3, 5, 9, 10, 12, 13, 14, 17, 19, 20] },
};

/** The choices a writing level offers, the placeholder first. */
export function choicesForLevel(which: LevelledList, level: string | number | null | undefined): Choice[] {
  const full = fullLists[which];
  const subset = levelSubsets[String(level ?? '')]?.[which];
  if (!subset) return full;
  return full.filter((c) => c.value === 0 || subset.includes(c.value));
}

/**
 * The offered choices plus the chosen value when the offer lacks it (a preset, or a stored value
 * from another level), so that a list never shows something other than what will be sent.
 */
export function offeredWith(offered: Choice[], chosen: number, full: Choice[]): Choice[] {
  if (offered.some((c) => c.value === chosen)) return offered;
  const extra = full.find((c) => c.value === chosen);
  if (!extra) return offered;
  return [...offered, extra].sort((a, b) => a.value - b.value);
}

export interface StoryPreset {
  tone: string;
  atmosphere: string;
  verbTense: number;
  narrativeType: number;
  dialogueType: number;
}

const preset = (tone: string, atmosphere: string, verbTense: number, narrativeType: number, dialogueType: number): StoryPreset => ({
  tone,
  atmosphere,
  verbTense,
  narrativeType,
  dialogueType,
});

/** The short-story presets by theme value. */
export const storyPresets: Record<number, StoryPreset> = {
  1: preset('Suspense angoissant, mystère troublant', 'Tension oppressante, ombres menaçantes', 3, 1, 3),
  2: preset('Brutalité crue, terreur psychologique', 'Claustrophobie, clair-obscur sinistre', 10, 4, 4),
  3: preset('Magie envoûtante, innocence poétique', 'Forêt luminescente, brume enchantée', 19, 3, 1),
  4: preset('Froidure technologique, désespoir systémique', 'Métal rouillé, lumières néon vacillantes', 7, 5, 3),
  5: preset('Passion tourmentée, mélancolie sensuelle', 'Pluie fine, chambres aux rideaux lourds', 13, 1, 1),
  6: preset('Héroïsme grandiose, dangers exaltants', 'Vastes paysages, ruines anciennes', 4, 6, 3),
  7: preset('Méditation existentielle, questions sans réponses', 'Bibliothèque poussiéreuse, nuit silencieuse', 5, 5, 4),
  8: preset('Tension psychologique, suspense mental', 'Isolation, paranoïa croissante', 10, 4, 4),
  9: preset('Mystère obscur, surnaturel inquiétant', 'Forêts sombres, créatures cachées', 3, 1, 3),
  10: preset('Amour interdit, passion à travers les âges', 'Châteaux majestueux, bals somptueux', 1, 3, 1),
  11: preset('Dure réalité, enquête sombre', 'Rues sombres, ambiance de crime', 16, 5, 4),
  12: preset('Espoir futuriste, société idéale', 'Villes lumineuses, technologie avancée', 6, 4, 3),
  13: preset('Magie contemporaine, réalisme enchanté', 'Ville moderne, éléments féeriques', 4, 1, 1),
  14: preset('Conflits émotionnels, relations complexes', 'Intérieur chaleureux, tensions sous-jacentes', 13, 1, 1),
  15: preset('Exploration audacieuse, dangers marins', 'Océan infini, navires anciens', 4, 6, 3),
  16: preset('Quête héroïque, magie puissante', 'Mondes imaginaires, créatures mythiques', 19, 3, 1),
  17: preset('Amour moderne, relations actuelles', 'Ville animée, cafés cosy', 13, 1, 1),
  18: preset("Intrigue internationale, secrets d'État", 'Villes étrangères, tensions diplomatiques', 16, 5, 4),
  19: preset('Survie désespérée, monde en ruines', 'Paysages dévastés, ressources rares', 7, 4, 3),
  20: preset('Leçons de vie, valeurs profondes', 'Village paisible, nature environnante', 1, 3, 1),
};

/**
 * The story settings after choosing a theme: the preset's five values replace the current ones,
 * whatever the level offers; the placeholder or an unknown theme leaves them as they were.
 */
export function applyStoryPreset<S extends StoryPreset>(current: S, theme: number): S {
  const p = storyPresets[theme];
  return p ? { ...current, ...p } : current;
}
