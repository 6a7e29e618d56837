// The chapter document's schema as the editor defines it: the node and mark names a stored
// version may hold. What a writer's client sends is checked against it before it is stored, so
// that no version is written that the editor would have to open read-only; what is already
// stored is read as it is.
#pragma once

#include <nlohmann/json.hpp>

#include "helpers/messages.h"

namespace pennox::domains::chapter_content {

inline constexpr Msg kOutsideSchema{
    "Ce texte contient des éléments que l'éditeur de chapitres ne connaît pas : il n'a pas été enregistré.",
    "This text holds elements the chapter editor does not know: it was not saved."};

// Whether `content` (the document, the JSON text of one, or empty) holds only the editor's nodes
// and marks, each node of the shape the editor reads (a type, a text for text nodes, content and
// marks as lists), nested at most a bounded depth.
bool document_in_schema(const nlohmann::json& content);

}  // namespace pennox::domains::chapter_content
