/*
 * Turns a choice number into its French or English label. Each list is a constant array of French
 * and English pairs; list_of picks the array and story_choice_label checks the number against its
 * size before reading it. The number is the position in the array, so inserting or reordering
 * entries changes the meaning of numbers already in use, while adding at the end does not.
 */
#include "service/tools/story_choices.h"

#include <span>

#include "helpers/messages.h"

namespace pennox::service::tools {

namespace {

// Index 0 is the list's placeholder and is never sent.
constexpr Msg kAuthorLevels[] = {
    {"", ""},
    {"Je suis débutant", "I am a beginner"},
    {"Je suis intermédiaire", "I am intermediate"},
    {"Je suis avancé", "I am advanced"}};

// Valid numbers run from 1 to 20. The text after the arrow is part of the label and goes out with
// it: 4 gives "Raw Present → Urgency, total immersion" in English. The last entry keeps its
// English name in both languages.
constexpr Msg kVerbTenses[] = {
    {"", ""},
    {"Passé Simple", "Simple Past"},
    {"Passé Immédiat → Témoignages, récits autobiographiques",
     "Immediate Past → Testimonies, autobiographical accounts"},
    {"Passé Profond → Flashbacks littéraires, tragédies", "Deep Past → Literary flashbacks, tragedies"},
    {"Présent Brut → Urgence, immersion totale", "Raw Present → Urgency, total immersion"},
    {"Présent Réflexif → Méditations philosophiques", "Reflective Present → Philosophical meditations"},
    {"Futur Projeté → Prophéties, plans stratégiques", "Projected Future → Prophecies, strategic plans"},
    {"Futur Catastrophe → Dystopies, récits post-apocalyptiques",
     "Catastrophe Future → Dystopias, post-apocalyptic stories"},
    {"Imparfait Onirique → Rêves, souvenirs déformés", "Dreamlike Imperfect → Dreams, distorted memories"},
    {"Conditionnel Hypothétique → Uchronies, réalités alternatives",
     "Hypothetical Conditional → Alternate histories, alternative realities"},
    {"Subjonctif Angoissé → Drames psychologiques, dilemmes",
     "Anguished Subjunctive → Psychological dramas, dilemmas"},
    {"Mélancolie Composée → Regrets, introspection nostalgique",
     "Compound Melancholy → Regrets, nostalgic introspection"},
    {"Urgence Narrative → Urgences", "Narrative Urgency → Emergencies"},
    {"Présent Émotionnel → Émotions intenses", "Emotional Present → Intense emotions"},
    {"Présent Introspectif → Réflexions profondes", "Introspective Present → Deep reflections"},
    {"Présent Historique → Histoires historiques", "Historical Present → Historical stories"},
    {"Passé Réflexif → Récits introspectifs", "Reflective Past → Introspective stories"},
    {"Futur Prophétique → Prophéties, visions apocalyptiques",
     "Prophetic Future → Prophecies, apocalyptic visions"},
    {"Conditionnel Visionnaire → Mondes parallèles", "Visionary Conditional → Parallel worlds"},
    {"Imparfait Poétique → Lyrisme, poésie narrative", "Poetic Imperfect → Lyricism, narrative poetry"},
    {"Second Person Narrative → Immersion totale", "Second Person Narrative → Total immersion"}};

// Valid numbers run from 1 to 6. Entries 1 and 2 are both first person and differ only in the
// narrator's part, actor or witness, so the label needs its full text to tell them apart.
constexpr Msg kNarrativeTypes[] = {
    {"", ""},
    {"Première personne (Je acteur) - Implication émotionnelle",
     "First person (I as actor) - Emotional involvement"},
    {"Première personne (Je témoin) - Observation extérieure",
     "First person (I as witness) - Outside observation"},
    {"Troisième omnisciente - Narration divine, savoir total",
     "Third person omniscient - Divine narration, total knowledge"},
    {"Troisième limitée - Focus sur 1 personnage", "Third person limited - Focus on 1 character"},
    {"Deuxième personne (Tu) - Immersion/confrontation", "Second person (You) - Immersion/confrontation"},
    {"Nous collectif - Voix chorale, destin partagé", "Collective we - Choral voice, shared destiny"}};

// Valid numbers run from 1 to 4; 3 is the blend of the two kinds before it.
constexpr Msg kDialogueTypes[] = {
    {"", ""},
    {"Dialogue direct - Paroles exactes des personnages",
     "Direct dialogue - The characters' exact words"},
    {"Dialogue indirect - Paroles résumées par le narrateur",
     "Indirect dialogue - Words summarised by the narrator"},
    {"Dialogue mixte - Mélange de dialogue direct et indirect",
     "Mixed dialogue - A blend of direct and indirect dialogue"},
    {"Monologue intérieur - Interaction avec soi-même", "Inner monologue - Interaction with oneself"}};

// Valid numbers run from 1 to 4. The choice is separate from the language of the label: 4 reads
// "English Canada" when en is false and "Canadian English" when it is true.
constexpr Msg kLanguages[] = {
    {"", ""},
    {"Français Canada", "Canadian French"},
    {"Français France", "French from France"},
    {"Français Québécois", "Quebec French"},
    {"English Canada", "Canadian English"}};

// The arrays differ in length, and the span carries each one's size to the bounds check. It points
// at constant data that lasts as long as the process, so returning it copies no label.
std::span<const Msg> list_of(StoryChoice list) {
  // There is no default case, so a compiler that checks enum switches can warn when a new
  // StoryChoice has no list.
  switch (list) {
    case StoryChoice::AuthorLevel: return kAuthorLevels;
    case StoryChoice::VerbTense: return kVerbTenses;
    case StoryChoice::NarrativeType: return kNarrativeTypes;
    case StoryChoice::DialogueType: return kDialogueTypes;
    case StoryChoice::Language: return kLanguages;
  }
  // Reached only with a value that is none of the enumerators; the empty span has size 0, so the
  // caller then finds no label for any number.
  return {};
}

}  // namespace

std::optional<std::string_view> story_choice_label(StoryChoice list, int64_t value, bool en) {
  auto labels = list_of(list);
  // Compared as signed 64-bit numbers before the cast to size_t, so a negative value cannot wrap
  // into a large index. The narrative list has 7 entries with its placeholder: 6 passes, while 0,
  // -1 and 7 give nullopt.
  if (value <= 0 || value >= static_cast<int64_t>(labels.size())) return std::nullopt;
  return labels[static_cast<size_t>(value)].pick(en);
}

}  // namespace pennox::service::tools
