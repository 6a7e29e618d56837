// The panels' own rules, kept apart from the screens: list filtering and subtitles, the grouping
// of characters, the required fields, tag colours and the linked-field comparison.

/** The first `max` characters followed by "..." when the text is longer; the text itself else. */
export function shorten(text: string | null | undefined, max: number): string {
  const value = text ?? '';
  return value.length > max ? `${value.slice(0, max)}...` : value;
}

/** A world's subtitle: the start of its history (shorter in the right bar). */
export const kWorldSubtitle = { full: 60, compact: 50 } as const;
/** A spell's (and a note's) subtitle in the list. */
export const kListSubtitle = 150;

/** Case-insensitive substring of the name (or of any of the texts `names` gives). */
export function matchesSearch(query: string, ...names: (string | null | undefined)[]): boolean {
  const q = query.trim().toLocaleLowerCase();
  if (!q) return true;
  return names.some((n) => (n ?? '').toLocaleLowerCase().includes(q));
}

export const kAllTags = 'all';

/** An element carrying tag ids (or tag items) matches the chosen tag; "all" matches everything. */
export function hasTag(tags: readonly (string | { id: string })[], tagId: string): boolean {
  if (tagId === kAllTags) return true;
  return tags.some((t) => (typeof t === 'string' ? t : t.id) === tagId);
}

/** At most `max` tags shown, and how many more there are ("+n"). */
export function visibleTags<T>(tags: readonly T[], max = 3): { shown: T[]; more: number } {
  return { shown: tags.slice(0, max), more: Math.max(0, tags.length - max) };
}

// Characters

export const kCharacterCategories = ['none', 'main', 'secondary', 'recurring'] as const;
export type CharacterCategory = (typeof kCharacterCategories)[number];
export const kCharacterStatuses = ['alive', 'dead', 'unknown'] as const;

/** The list grouped by category, in the fixed order; empty groups left out; unknown ones as none. */
export function groupByCategory<T extends { category: string }>(list: readonly T[]): { category: CharacterCategory; items: T[] }[] {
  const known = (c: string): CharacterCategory =>
    (kCharacterCategories as readonly string[]).includes(c) ? (c as CharacterCategory) : 'none';
  return kCharacterCategories
    .map((category) => ({ category, items: list.filter((c) => known(c.category) === category) }))
    .filter((g) => g.items.length > 0);
}

export type CharacterError = 'characterComponent.errorNameRequired' | 'characterComponent.errorCategoryRequired';

/** Why a character cannot be created, or null: a name, and a category other than "none". */
export function characterError(c: { name: string; category: string }): CharacterError | null {
  if (!c.name.trim()) return 'characterComponent.errorNameRequired';
  if (!c.category || c.category === 'none') return 'characterComponent.errorCategoryRequired';
  return null;
}

/** The eighteen attribute lists: two always shown, sixteen in advanced mode only. */
export const kBasicAttributeLists = ['physical', 'psychological'] as const;
export const kAdvancedAttributeLists = [
  'distinguishingMarks',
  'arc',
  'secrets',
  'fears',
  'flaws',
  'beliefs',
  'conflicts',
  'quotes',
  'relations',
  'skills',
  'weaknesses',
  'strengths',
  'goals',
  'motivations',
  'items',
  'affiliations',
] as const;
export type AttributeList = (typeof kBasicAttributeLists)[number] | (typeof kAdvancedAttributeLists)[number];
export const kAttributeLists: readonly AttributeList[] = [...kBasicAttributeLists, ...kAdvancedAttributeLists];

/** Series characters take null for an empty optional text. */
export function emptyAsNull(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === '' ? null : value;
}

// Worlds

/** The twelve element lists, in their order: a series element is typed by its position. */
export const kWorldLists = [
  'laws',
  'biomes',
  'issues',
  'customs',
  'kingdoms',
  'climate',
  'resources',
  'wildlife',
  'arts',
  'ethnicGroups',
  'socialClasses',
  'importantCharacters',
] as const;
export type WorldList = (typeof kWorldLists)[number];
export const kWorldTexts = ['name', 'history', 'politics', 'economy', 'religion', 'languages'] as const;
export type WorldText = (typeof kWorldTexts)[number];

// Spells

export const kPowerLevels = [
  'cantrip',
  'novice',
  'apprentice',
  'journeyman',
  'expert',
  'master',
  'grandmaster',
  'legendary',
  'divine',
] as const;
export const kSpellTexts = ['name', 'description', 'appearance', 'powerLevel', 'components', 'limitations', 'notes'] as const;
export type SpellText = (typeof kSpellTexts)[number];

// Tags

export const kTagColors = [
  '#51AE84',
  '#3A8B69',
  '#2196F3',
  '#1976D2',
  '#FFA726',
  '#FF9800',
  '#EF5350',
  '#E53935',
  '#AB47BC',
  '#9C27B0',
  '#26A69A',
  '#00897B',
  '#5C6BC0',
  '#3F51B5',
  '#EC407A',
  '#D81B60',
] as const;
export const kDefaultTagColor = kTagColors[0];

/** Dark text on a light colour, light text on a dark one (by perceived brightness). */
export function tagTextTone(color: string | null | undefined): 'dark' | 'light' {
  const m = /^#?([0-9a-f]{6})$/i.exec((color ?? kDefaultTagColor).trim());
  const hex = m ? m[1] : kDefaultTagColor.slice(1);
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.5 ? 'dark' : 'light';
}

export interface TagLike {
  id: string;
  name: string;
}

/** Tags not yet chosen whose name contains the typed text; nothing while nothing is typed. */
export function tagSuggestions<T extends TagLike>(tags: readonly T[], chosen: readonly string[], typed: string): T[] {
  const q = typed.trim().toLocaleLowerCase();
  if (!q) return [];
  return tags.filter((t) => !chosen.includes(t.id) && t.name.toLocaleLowerCase().includes(q));
}

/** A new tag is offered only for a typed name that no tag has yet. */
export function canCreateTag(tags: readonly TagLike[], typed: string): boolean {
  const q = typed.trim().toLocaleLowerCase();
  return q !== '' && !tags.some((t) => t.name.trim().toLocaleLowerCase() === q);
}

// Series links

/** A linked field's buttons are active only while the book value differs from the series value. */
export function fieldDiffers(bookValue: string | null | undefined, seriesValue: string | null | undefined): boolean {
  return (bookValue ?? '') !== (seriesValue ?? '');
}

/** The series elements that no book element links to yet. */
export function importable<S extends { id: string }>(series: readonly S[], linkedIds: readonly (string | null | undefined)[]): S[] {
  const taken = new Set(linkedIds.filter((id): id is string => !!id));
  return series.filter((s) => !taken.has(s.id));
}

/** What importing a series location needs: three creates, each answering the new id. */
export interface LocationImportOps {
  addSection: (name: string, seriesLocationId: string) => Promise<string>;
  addElement: (sectionId: string, name: string) => Promise<string>;
  addSubElement: (elementId: string, name: string) => Promise<string>;
}

export interface SeriesLocationTree {
  id: string;
  name: string;
  elements: { name: string; description?: string; subElements: { name: string; description?: string }[] }[];
}

export interface ImportedLocation {
  id: string;
  name: string;
  seriesLocationId: string;
  elements: { id: string; name: string; description: string; subElements: { id: string; name: string; description: string }[] }[];
}

/**
 * Copies a series location into the book: the section first (its failure fails the import), then
 * every element and sub-element one by one; a child that fails is skipped with its own children.
 */
export async function importSeriesLocation(tree: SeriesLocationTree, ops: LocationImportOps): Promise<ImportedLocation> {
  const id = await ops.addSection(tree.name, tree.id);
  if (!id) throw new Error('');
  const section: ImportedLocation = { id, name: tree.name, seriesLocationId: tree.id, elements: [] };
  for (const element of tree.elements) {
    let elementId: string;
    try {
      elementId = await ops.addElement(id, element.name);
    } catch {
      continue;
    }
    if (!elementId) continue;
    const copy = { id: elementId, name: element.name, description: element.description ?? '', subElements: [] as ImportedLocation['elements'][number]['subElements'] };
    for (const sub of element.subElements) {
      try {
        const subId = await ops.addSubElement(elementId, sub.name);
        if (subId) copy.subElements.push({ id: subId, name: sub.name, description: sub.description ?? '' });
      } catch {
        // skipped: the rest of the tree is still copied
      }
    }
    section.elements.push(copy);
  }
  return section;
}
