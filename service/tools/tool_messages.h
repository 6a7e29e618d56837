// The tools' messages to authors, in both languages.
#pragma once

#include "helpers/messages.h"

namespace pennox::service::tools::msg {

// The French text comes first, then the English. The {} marks the place of the word, so both texts
// must keep it.
inline constexpr Msg kUnknownWord{"Mot inconnu : « {} ».", "Unknown word: “{}”."};
inline constexpr Msg kCorrectorUnavailable{
    "Le correcteur n'est pas disponible sur ce service.",
    "The corrector is not available on this service."};
// The routes answer 400 with this when a body does not parse or is not an object, and the
// corrector also when "text" is not a string.
inline constexpr Msg kInvalidBody{"Requête invalide.", "Invalid request."};
inline constexpr Msg kMissingWord{"Veuillez indiquer un mot.", "Please enter a word."};
inline constexpr Msg kMissingVerb{"Veuillez indiquer un verbe.", "Please enter a verb."};
// Takes the verb in its {}, unlike kMissingVerb, which has no place for one.
inline constexpr Msg kUnknownVerb{"Verbe inconnu : « {} ».", "Unknown verb: “{}”."};
// Speaks of the tool itself, where kUnknownVerb speaks of one verb.
inline constexpr Msg kConjugationUnavailable{
    "La conjugaison n'est pas disponible sur ce service.",
    "Conjugation is not available on this service."};
inline constexpr Msg kNoDefinition{"Aucune définition trouvée pour « {} ».",
                                   "No definition found for “{}”."};
inline constexpr Msg kNoSynonyms{"Aucun résultat pour « {} ».", "No results for “{}”."};
inline constexpr Msg kArticleNotFound{"Article introuvable.", "Article not found."};
inline constexpr Msg kMissingQuery{"Veuillez indiquer une recherche.", "Please enter a search."};
// Does not invite a new try, since only a change of configuration helps; kAssistantFailed does.
inline constexpr Msg kAssistantNotConfigured{
    "L'assistant n'est pas configuré sur ce service.",
    "The assistant is not configured on this service."};
inline constexpr Msg kAssistantFailed{
    "L'assistant n'a pas pu répondre. Veuillez réessayer.",
    "The assistant could not answer. Please try again."};
// Worded for an answer that had already begun, where kAssistantFailed says that none could be
// given.
inline constexpr Msg kAssistantInterrupted{
    "La réponse de l'assistant a été interrompue.",
    "The assistant's answer was interrupted."};
// Gives no figure, so the text holds whatever the limit is.
inline constexpr Msg kTooManyGenerations{
    "L'assistant répond déjà à plusieurs de vos demandes. Attendez qu'elles se terminent.",
    "The assistant is already answering several of your requests. Wait for them to finish."};
inline constexpr Msg kConversationNotFound{"Conversation introuvable.", "Conversation not found."};
inline constexpr Msg kEmptyMessage{"Veuillez entrer un message avant de l'envoyer.",
                                   "Please enter a message before sending it."};
inline constexpr Msg kMissingBook{"Livre non spécifié.", "Book not specified."};
// One text covers both failed reads and failed writes.
inline constexpr Msg kAssistantStoreFailed{
    "Les données de l'assistant n'ont pas pu être lues ou enregistrées.",
    "The assistant's data could not be read or saved."};

}  // namespace pennox::service::tools::msg
