// A realistic book as the writing service sends it: every table filled, non-ASCII texts, five
// chapter versions, links, notes and spells with tags. Every id and digest is consistent.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "helpers/crypto.h"

namespace pennox::testing {

// Builds one book's whole record in memory as a JSON object holding an array of rows under each
// table's key. Each row that has an id of its own forms it from b and a fixed suffix, and rows
// point at each other by repeating those strings, so a suffix changed in one array must be changed
// wherever it is quoted. The user id u goes under author_id or user_id, depending on the table.
// The same arguments give the same record, and two values of b give books whose row ids don't
// meet.
inline nlohmann::json realistic_book(const std::string& b = "b1", const std::string& u = "u1") {
  using J = nlohmann::json;
  // Wraps a text in the editor's nested form: doc("a") gives a doc whose content is one paragraph,
  // whose content is one text node holding "a". J::array is spelled out at each level because a
  // bare brace list of pairs would become an object instead.
  auto doc = [](const std::string& text) {
    return J{{"type", "doc"},
             {"content", J::array({J{{"type", "paragraph"},
                                     {"content", J::array({J{{"type", "text"}, {"text", text}}})}}})}};
  };
  J g;
  // The book's words_count agrees with its chapters: two of 2700 words make 5400. Accents, curly
  // apostrophes and long dashes take several bytes each in UTF-8, so a length counted in bytes
  // differs from one counted in letters.
  g["zorvBooks"] = J::array({J{{"book_id", b}, {"author_id", u}, {"title", "Le Château d’Ombre"},
                               {"hashed_title", "h-title"}, {"sub_title", "Tome I — l’éveil"},
                               {"hashed_sub_title", "h-sub"}, {"summary", "Une saga « glacée »."},
                               {"serie_id", 0}, {"desired_release_date", "2027-05-01"},
                               {"desired_word_count", 120000}, {"words_count", 5400},
                               {"last_update", 1700000000}, {"cover_image", "data:image/png;base64,AAA="}}});
  g["actSummaries"] = J::array();
  // The number in the id and act_index go together: act 2 is "b1-act2" with index 2 and time
  // 1700000102.
  for (int i = 1; i <= 3; ++i)
    g["actSummaries"].push_back({{"act_sum_id", b + "-act" + std::to_string(i)}, {"book_id", b},
                                 {"user_id", u}, {"act_index", i}, {"last_update", 1700000100 + i},
                                 {"summary", "Acte " + std::to_string(i) + " : la chute ✦"}});
  // This row has no id of its own; the book and the user together name it.
  g["aiGuideLine"] = J::array({J{{"user_id", u}, {"book_id", b}, {"global_resume", "Résumé global"},
                                 {"themes", "exil, mémoire"}, {"verbe_tense", 1},
                                 {"narrative_type", 2}, {"langue", 0}, {"dialogue_type", 1},
                                 {"tone", "sombre"}, {"atmosphere", "brumeuse"},
                                 {"current_resume", "Chapitre 2 en cours"}, {"last_update", 1700000200}}});
  g["chapters"] = J::array();
  g["chapterContents"] = J::array();
  // One pass fills both arrays, so each chapter gets its own five contents: two chapter rows and
  // ten content rows in all.
  for (int c = 1; c <= 2; ++c) {
    // The contents below reuse this id as their parent, and chapterInfos spells out the same
    // "-ch1" and "-ch2".
    std::string cid = b + "-ch" + std::to_string(c);
    g["chapters"].push_back({{"chapter_id", cid}, {"book_id", b}, {"author_id", u},
                             {"title", "Chapitre " + std::to_string(c) + " — Où l’on s’égare"},
                             {"hashed_title", "h-ch" + std::to_string(c)}, {"words_count", 2700},
                             {"chapter_order", c}, {"last_update", 1700000300 + c}});
    // Version 3 of the second chapter is "b1-ch2-v3" with 503 words, 180 for time_on_it and time
    // 1700000403. Both chapters hold the same text for a given version, so the ids alone tell
    // those rows apart. The content is a JSON object here, not a string, and the moon takes four
    // bytes in UTF-8.
    for (int v = 1; v <= 5; ++v)
      g["chapterContents"].push_back(
          {{"content_id", cid + "-v" + std::to_string(v)}, {"chapter_id", cid}, {"author_id", u},
           {"version", v}, {"content", doc("Version " + std::to_string(v) + " : « Élise » 🌙")},
           {"words_count", 500 + v}, {"time_on_it", 60 * v}, {"last_update", 1700000400 + v}});
  }
  // The two rows mirror each other: the first has an incident and a null plot point, the second
  // the reverse, so each optional link is met both filled and null.
  g["chapterInfos"] = J::array(
      {J{{"chapter_info_id", b + "-ci1"}, {"chapter_id", b + "-ch1"}, {"act_id", 1},
         {"incident_id", b + "-inc1"}, {"plot_point_id", nullptr}, {"book_id", b}, {"author_id", u},
         {"summary", "Élise arrive"}, {"goal", "Installer le décor"}, {"last_update", 1700000500}},
       J{{"chapter_info_id", b + "-ci2"}, {"chapter_id", b + "-ch2"}, {"act_id", 2},
         {"incident_id", nullptr}, {"plot_point_id", b + "-pp1"}, {"book_id", b}, {"author_id", u},
         {"summary", "La trahison"}, {"goal", "Briser la confiance"}, {"last_update", 1700000501}}});
  // The age is text, "27", not a number.
  g["characters"] = J::array(
      {J{{"character_id", b + "-char1"}, {"book_id", b}, {"user_id", u}, {"first_name", "Élise"},
         {"last_name", "Vauclair"}, {"nickname", "Lili"}, {"age", "27"}, {"gender", "femme"},
         {"species", "humaine"}, {"nationality", "franco-islandaise"}, {"status", "alive"},
         {"category", "main"}, {"title", "Comtesse"}, {"image", "data:image/png;base64,BBB="},
         {"role", "héroïne"}, {"biography", "Née à Reykjavík."}, {"history", "Exilée."},
         {"speech_pattern", "posée"}, {"catchphrase", "« Jamais deux fois. »"},
         {"residence", "Château d’Ombre"}, {"notes", "—"}, {"color", "#aa3366"},
         {"last_update", 1700000600}}});
  // Two attributes share one character, so a reader that groups them by character_id must find two
  // under the same parent.
  g["characterAttributes"] = J::array(
      {J{{"attr_id", b + "-attr1"}, {"character_id", b + "-char1"}, {"user_id", u},
         {"attribute_name", "strengths"}, {"attribute_value", "ténacité"}, {"last_update", 1700000601}},
       J{{"attr_id", b + "-attr2"}, {"character_id", b + "-char1"}, {"user_id", u},
         {"attribute_name", "fears"}, {"attribute_value", "l’oubli"}, {"last_update", 1700000602}}});
  // tone, atmosphere and themes also exist in aiGuideLine with other values ("grave" here,
  // "sombre" there), so rows swapped between the two tables would show.
  g["guideLine"] = J::array({J{{"user_id", u}, {"book_id", b}, {"tone", "grave"}, {"atmosphere", "froide"},
                               {"writing_style", "ciselé"}, {"themes", "mémoire"}, {"symbolism", "miroirs"},
                               {"motifs", "neige"}, {"narrative_voice", "je"}, {"pacing", "lent"},
                               {"intended_audience", "adultes"}, {"key_messages", "On ne fuit pas."},
                               {"last_update", 1700000700}}});
  // This id is quoted twice elsewhere: by the first chapterInfos row and by the plot point's
  // linked_incident_id.
  g["incidents"] = J::array({J{{"incident_id", b + "-inc1"}, {"author_id", u}, {"book_id", b},
                               {"title", "L’incendie"}, {"hashed_title", "h-inc1"},
                               {"summary", "Tout brûle."}, {"last_update", 1700000800}}});
  g["issues"] = J::array({J{{"issue_id", b + "-iss1"}, {"author_id", u}, {"book_id", b},
                            {"name", "Pourquoi revient-elle ?"}, {"hashed_issue_name", "h-iss1"},
                            {"last_update", 1700000900}}});
  // loc_original_name holds the hashed form of the name, not a readable one.
  g["locations"] = J::array({J{{"loc_id", b + "-loc1"}, {"book_id", b}, {"user_id", u},
                               {"loc_name", "Île d’Ombre"}, {"loc_original_name", "h-loc1"},
                               {"last_update", 1700001000}}});
  g["plotPoints"] = J::array({J{{"plot_point_id", b + "-pp1"}, {"title", "La lettre"},
                                {"hashed_title", "h-pp1"}, {"summary", "Une lettre scellée."},
                                {"linked_incident_id", b + "-inc1"}, {"author_id", u}, {"book_id", b},
                                {"last_update", 1700001100}}});
  g["worlds"] = J::array({J{{"world_id", b + "-w1"}, {"name", "Nordheim"}, {"hashed_name", "h-w1"},
                            {"author_id", u}, {"book_id", b}, {"history", "Mille ans de gel."},
                            {"politics", "Conseil"}, {"economy", "Pêche"}, {"religion", "Aucune"},
                            {"languages", "Vieux-nordique"}, {"last_update", 1700001200}}});
  // original_name is computed from the same literal as name, so the two must be edited together.
  g["worldElements"] = J::array({J{{"element_id", b + "-we1"}, {"world_id", b + "-w1"}, {"user_id", u},
                                   {"element_type", 3}, {"name", "Guilde des Glaces"},
                                   {"original_name", helpers::hash_name("Guilde des Glaces")}, {"description", "Marchands."},
                                   {"last_update", 1700001300}}});
  // The parent location's id sits under "location", not "loc_id" as in the location's own row.
  g["locationElements"] = J::array({J{{"element_id", b + "-le1"}, {"location", b + "-loc1"},
                                      {"user_id", u}, {"element_name", "Le phare"},
                                      {"original_name", "h-le1"}, {"element_description", "Éteint."},
                                      {"last_update", 1700001400}}});
  // Last link of a chain of three: b1-loc1 holds b1-le1, which holds b1-lse1.
  g["locationSubElements"] = J::array({J{{"sub_element_id", b + "-lse1"}, {"element_id", b + "-le1"},
                                         {"user_id", u}, {"sub_elem_name", "La lanterne"},
                                         {"original_name", "h-lse1"},
                                         {"sub_elem_description", "Fêlée."}, {"last_update", 1700001500}}});
  // The switches are the integers 0 and 1, not JSON booleans. Locations are off although the
  // record has location rows, so the two are independent here.
  g["bookTools"] = J::array({J{{"book_id", b}, {"user_id", u}, {"characters_enabled", 1},
                               {"worlds_enabled", 1}, {"locations_enabled", 0}, {"spells_enabled", 1},
                               {"notes_enabled", 1}, {"last_update", 1700001600}}});
  // tags is a string that itself contains JSON: for b1 it reads ["b1-st1"], the id of the spell
  // tag below. It is joined by hand without escaping, so b must hold no quote or backslash.
  g["spells"] = J::array({J{{"spell_id", b + "-sp1"}, {"book_id", b}, {"user_id", u}, {"name", "Givre"},
                            {"name_hash", "h-sp1"}, {"description", "Gèle l’eau."},
                            {"appearance", "Halo bleu"}, {"tags", "[\"" + b + "-st1\"]"},
                            {"power_level", "3"}, {"components", "souffle"}, {"limitations", "nuit"},
                            {"notes", "rare"}, {"last_update", 1700001700}}});
  g["spellTags"] = J::array({J{{"tag_id", b + "-st1"}, {"book_id", b}, {"user_id", u},
                               {"name", "Élémentaire"}, {"name_hash", "h-st1"}, {"color", "#3366ff"},
                               {"last_update", 1700001800}}});
  // The owner is the book, hence the null series_id. Unlike a chapter's content, a note's content
  // is a string of JSON text.
  g["notes"] = J::array({J{{"note_id", b + "-n1"}, {"book_id", b}, {"series_id", nullptr}, {"user_id", u},
                           {"title", "Idées à creuser"}, {"title_hash", "h-n1"},
                           {"content", "{\"type\":\"doc\"}"}, {"tags", "[\"" + b + "-nt1\"]"},
                           {"last_update", 1700001900}}});
  g["noteTags"] = J::array({J{{"tag_id", b + "-nt1"}, {"book_id", b}, {"series_id", nullptr},
                              {"user_id", u}, {"name", "À faire"}, {"name_hash", "h-nt1"},
                              {"color", "#ffcc00"}, {"last_update", 1700002000}}});
  return g;
}

}  // namespace pennox::testing
