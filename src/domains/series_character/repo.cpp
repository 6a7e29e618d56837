// The series character commands' SQL: list, insert, update and delete of characters and their
// attributes.
#include "domains/series_character/repo.h"

#include "helpers/messages.h"

namespace pennox::domains::series_character::SeriesCharacterRepository {

namespace {

// The constant 1 is selected because the answer is whether a row matches, not what it holds. A
// character of another user matches nothing, so it gives the same answer as an unknown id.
constexpr std::string_view kExists =
    "SELECT 1 FROM series_characters WHERE character_id = ?1 AND user_id = ?2";
// The unary plus is SQLite's way to keep a term out of index selection: the lookup can go by
// series_id, and user_id is then checked on the rows found. character::read_character_row receives
// the columns in this order, title before category, so a change here must be matched in that
// reader. There is no ORDER BY, so callers cannot rely on a particular order.
constexpr std::string_view kSelectCharacters =
    "SELECT character_id, first_name, last_name, nickname, age, gender, species, nationality, "
    "status, title, category, image, role, biography, history, speech_pattern, catchphrase, "
    "residence, notes, color FROM series_characters WHERE series_id = ?1 AND +user_id = ?2";
// The numbers follow the argument order of insert_series_character: ?1 to ?3 are the ids, ?4 to
// ?22 the nineteen texts, ?23 last_update. Category is ?12 and title ?13, the reverse of their
// order in kUpdateCharacter, so an argument list copied from one to the other would compile and
// store the two texts in each other's column.
constexpr std::string_view kInsertCharacter =
    "INSERT INTO series_characters (character_id, series_id, user_id, first_name, last_name, "
    "nickname, age, gender, species, nationality, status, category, title, image, role, "
    "biography, history, speech_pattern, catchphrase, residence, notes, color, last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
    "?20, ?21, ?22, ?23)";
// The SET list leaves out series_id and user_id, so an update cannot move a character to another
// series or owner. The texts take ?1 to ?19, with title at ?9 and category at ?10, and the two
// keys come last as ?21 and ?22.
constexpr std::string_view kUpdateCharacter =
    "UPDATE series_characters SET first_name = ?1, last_name = ?2, nickname = ?3, age = ?4, "
    "gender = ?5, species = ?6, nationality = ?7, status = ?8, title = ?9, category = ?10, "
    "image = ?11, role = ?12, biography = ?13, history = ?14, speech_pattern = ?15, "
    "catchphrase = ?16, residence = ?17, notes = ?18, color = ?19, last_update = ?20 "
    "WHERE character_id = ?21 AND user_id = ?22";
// The user_id tested is the attribute row's own. The plus leaves character_id as the term an index
// can serve.
constexpr std::string_view kDeleteCharacterAttributes =
    "DELETE FROM series_characters_attributes WHERE character_id = ?1 AND +user_id = ?2";
constexpr std::string_view kDeleteCharacter =
    "DELETE FROM series_characters WHERE character_id = ?1 AND user_id = ?2";
constexpr std::string_view kSelectAttributes =
    "SELECT attr_id, attribute_name, attribute_value FROM series_characters_attributes "
    "WHERE character_id = ?1 AND +user_id = ?2";
constexpr std::string_view kInsertAttribute =
    "INSERT INTO series_characters_attributes (attr_id, character_id, user_id, attribute_name, "
    "attribute_value, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The owner is checked on the attribute row itself; the character it belongs to is not consulted.
constexpr std::string_view kDeleteAttribute =
    "DELETE FROM series_characters_attributes WHERE attr_id = ?1 AND user_id = ?2";

constexpr Msg kExistsFailed{"Impossible de vérifier l'existence du personnage.",
                            "Unable to check character existence."};
constexpr Msg kListFailed{"Impossible de récupérer les personnages de la série.",
                          "Unable to retrieve series characters."};
constexpr Msg kAddFailed{"Impossible d'ajouter le personnage.", "Unable to add character."};
// Kept apart from kAddFailed so that a statement that ran but added no row can be told from one
// that failed.
constexpr Msg kAddNoRow{"Une erreur s'est produite lors de l'ajout du personnage.",
                        "Error adding character."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le personnage.",
                            "Unable to update character."};
constexpr Msg kDeleteFailed{"Impossible de supprimer le personnage.",
                            "Unable to delete character."};
constexpr Msg kAttributesFailed{"Impossible de récupérer les attributs.",
                                "Unable to retrieve attributes."};
constexpr Msg kAddAttributeFailed{"Impossible d'ajouter l'attribut.", "Unable to add attribute."};
constexpr Msg kAddAttributeNoRow{"Une erreur s'est produite lors de l'ajout de l'attribut.",
                                 "Error adding attribute."};
constexpr Msg kDeleteAttributeFailed{"Impossible de supprimer l'attribut.",
                                     "Unable to delete attribute."};

AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

}  // namespace

// Two answers are layered in the result: the outer one says whether the query ran, the inner one
// whether a row was found. A failed query is therefore never reported as a missing character.
Result<bool> series_character_exists(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id, bool en) {
  auto found = db::exists(c, kExists, character_id, user_id);
  if (!found) return fail(internal(kExistsFailed, en));
  return *found;
}

Status visit_series_characters(db::Connection& c, const std::string& user_id,
                               const std::string& series_id, bool en,
                               const std::function<void(const character::CharacterRowView&)>& visit) {
  auto done = db::for_each_row(
      c, kSelectCharacters,
      [&](db::Row& r) {
        // The view borrows its texts from the current row of the statement, so a visitor that
        // keeps anything past its call must copy it, as get_series_characters does.
        character::CharacterRowView row = character::read_character_row(r);
        // A read error is recorded on the row rather than returned, so it is tested after the
        // whole row is read and before the visitor could see a half-read character.
        if (!r.failed()) visit(row);
      },
      series_id, user_id);
  if (!done) return fail(internal(kListFailed, en));
  return {};
}

Result<std::vector<SeriesCharacterRow>> get_series_characters(db::Connection& c,
                                                              const std::string& user_id,
                                                              const std::string& series_id,
                                                              bool en) {
  // Copies a borrowed text while keeping the difference between absent and empty: no value stays
  // nullopt, and an empty view becomes an empty string.
  auto own = [](std::optional<std::string_view> v) {
    return v ? std::optional<std::string>(*v) : std::nullopt;
  };
  std::vector<SeriesCharacterRow> rows;
  // A failure part way returns from here with the error, and the rows gathered so far are dropped,
  // so the caller gets a full list or none.
  TRY(visit_series_characters(c, user_id, series_id, en, [&](const character::CharacterRowView& v) {
    // The values fill SeriesCharacterRow by position, so they must follow its declaration order;
    // exchanging two neighbours of the same type, such as title and category, would still compile.
    rows.push_back({std::string(v.character_id), std::string(v.first_name),
                    std::string(v.last_name), own(v.nickname), own(v.age), own(v.gender),
                    own(v.species), own(v.nationality), own(v.status), std::string(v.title),
                    std::string(v.category), std::string(v.image), std::string(v.role),
                    std::string(v.biography), std::string(v.history), own(v.speech_pattern),
                    own(v.catchphrase), own(v.residence), own(v.notes), own(v.color)});
  }));
  return rows;
}

Result<std::string> insert_series_character(db::Connection& c, const std::string& user_id,
                                            const std::string& character_id,
                                            const SeriesCharacterFields& f,
                                            const std::string& series_id, int64_t last_update,
                                            bool en) {
  // This is a plain INSERT, unlike the upsert used for synchronisation: character_id is unique, so
  // an id already stored makes the statement fail and leaves the stored row as it was.
  auto n = db::execute(c, kInsertCharacter, character_id, series_id, user_id, f.first_name,
                       f.last_name, f.nickname, f.age, f.gender, f.species, f.nationality, f.status,
                       f.category, f.title, f.image, f.role, f.biography, f.history,
                       f.speech_pattern, f.catchphrase, f.residence, f.notes, f.color, last_update);
  if (!n) return fail(internal(kAddFailed, en));
  // Success promises a stored row, so a count of zero is an error here, while the update and
  // delete functions answer false for it.
  if (*n == 0) return fail(internal(kAddNoRow, en));
  return character_id;
}

Result<bool> update_series_character(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id,
                                     const SeriesCharacterFields& f, int64_t last_update, bool en) {
  // An absent optional is bound as NULL and overwrites what was stored; it does not mean "leave
  // unchanged". The caller has to pass the full set of texts, not just the edited ones.
  auto n = db::execute(c, kUpdateCharacter, f.first_name, f.last_name, f.nickname, f.age, f.gender,
                       f.species, f.nationality, f.status, f.title, f.category, f.image, f.role,
                       f.biography, f.history, f.speech_pattern, f.catchphrase, f.residence,
                       f.notes, f.color, last_update, character_id, user_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  // SQLite also counts a row rewritten with identical values, so false means that no row matched
  // the id and user, not that nothing differed.
  return *n > 0;
}

Result<bool> delete_series_character(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id, bool en) {
  // Attributes go first so that none is left pointing at a deleted character. Only a failed
  // statement stops the function here; a character without attributes deletes zero rows and
  // carries on.
  if (!db::execute(c, kDeleteCharacterAttributes, character_id, user_id))
    return fail(internal(kDeleteFailed, en));
  auto n = db::execute(c, kDeleteCharacter, character_id, user_id);
  if (!n) return fail(internal(kDeleteFailed, en));
  // The count is that of the second statement alone: a character with three attributes gives true
  // because its own row went, and the three are not reported.
  return *n > 0;
}

Result<std::vector<StoredSeriesCharacterAttribute>> get_series_character_attributes(
    db::Connection& c, const std::string& character_id, const std::string& user_id, bool en) {
  auto rows = db::query_all(
      c, kSelectAttributes,
      [](db::Row& r) {
        // The indexes follow the column order of kSelectAttributes: 0 is the id, 1 the name, 2 the
        // value.
        return StoredSeriesCharacterAttribute{r.text(0), r.text(1), r.text(2)};
      },
      character_id, user_id);
  if (!rows) return fail(internal(kAttributesFailed, en));
  // Moves the vector out of the local result, so the list is not copied on return.
  return std::move(*rows);
}

Result<std::string> insert_series_character_attribute(db::Connection& c, const std::string& attr_id,
                                                      const std::string& character_id,
                                                      const std::string& user_id,
                                                      const std::string& attribute_name,
                                                      const std::string& attribute_value,
                                                      int64_t last_update, bool en) {
  auto n = db::execute(c, kInsertAttribute, attr_id, character_id, user_id, attribute_name,
                       attribute_value, last_update);
  if (!n) return fail(internal(kAddAttributeFailed, en));
  if (*n == 0) return fail(internal(kAddAttributeNoRow, en));
  return attr_id;
}

Result<bool> delete_series_character_attribute(db::Connection& c, const std::string& user_id,
                                               const std::string& attr_id, bool en) {
  auto n = db::execute(c, kDeleteAttribute, attr_id, user_id);
  if (!n) return fail(internal(kDeleteAttributeFailed, en));
  // False covers both an unknown attribute and one held by another user, which the query does not
  // distinguish.
  return *n > 0;
}

}  // namespace pennox::domains::series_character::SeriesCharacterRepository
