// The character commands' SQL: the list, insert, update and delete of characters and entries.
#include "domains/character/repo.h"

#include "deletions/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::character::CharacterRepository {

namespace {

// Columns are read by position, counted from 0: character_id is 0, title 9, category 10 and
// series_character_id 20. Inserting a column in the middle shifts the ones after it, so the
// reading code must change with it. There is no ORDER BY, so callers cannot count on a particular
// order.
constexpr std::string_view kSelectCharacters =
    "SELECT character_id, first_name, last_name, nickname, age, gender, species, nationality, "
    "status, title, category, image, role, biography, history, speech_pattern, catchphrase, "
    "residence, notes, color, series_character_id FROM book_characters WHERE book_id=?1 AND "
    "user_id=?2";
// Placeholders count from 1 and are bound in argument order. Category is ?12 and title ?13 here,
// the reverse of the SELECT and UPDATE order; the link is ?23 and last_update ?24.
constexpr std::string_view kInsertCharacterLinked =
    "INSERT INTO book_characters (character_id, book_id, user_id, first_name, last_name, "
    "nickname, age, gender, species, nationality, status, category, title, image, role, "
    "biography, history, speech_pattern, catchphrase, residence, notes, color, "
    "series_character_id, last_update) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,?24)";
// Leaves out series_character_id, so the column takes its default and last_update moves up to ?23.
constexpr std::string_view kInsertCharacter =
    "INSERT INTO book_characters (character_id, book_id, user_id, first_name, last_name, "
    "nickname, age, gender, species, nationality, status, category, title, image, role, "
    "biography, history, speech_pattern, catchphrase, residence, notes, color, last_update) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23)";
// title is ?9 and category ?10. The link at ?20 pushes last_update to ?21 and the two WHERE values
// to ?22 and ?23.
constexpr std::string_view kUpdateCharacterLinked =
    "UPDATE book_characters SET first_name=?1, last_name=?2, nickname=?3, age=?4, gender=?5, "
    "species=?6, nationality=?7, status=?8, title=?9, category=?10, image=?11, role=?12, "
    "biography=?13, history=?14, speech_pattern=?15, catchphrase=?16, residence=?17, notes=?18, "
    "color=?19, series_character_id=?20, last_update=?21 WHERE character_id=?22 AND user_id=?23";
// Does not mention series_character_id, so an existing link survives the update. Without it
// last_update is ?20 and the WHERE values are ?21 and ?22.
constexpr std::string_view kUpdateCharacter =
    "UPDATE book_characters SET first_name=?1, last_name=?2, nickname=?3, age=?4, gender=?5, "
    "species=?6, nationality=?7, status=?8, title=?9, category=?10, image=?11, role=?12, "
    "biography=?13, history=?14, speech_pattern=?15, catchphrase=?16, residence=?17, notes=?18, "
    "color=?19, last_update=?20 WHERE character_id=?21 AND user_id=?22";
// Removes the entries by their character; kDeleteAttribute below removes one by its own id.
constexpr std::string_view kDeleteCharacterAttributes =
    "DELETE FROM book_characters_attributes WHERE character_id=?1 AND user_id=?2";
constexpr std::string_view kDeleteCharacter =
    "DELETE FROM book_characters WHERE character_id=?1 AND user_id=?2";

// Column order matches the members of StoredAttribute, which is filled by position.
constexpr std::string_view kSelectAttributes =
    "SELECT attr_id, attribute_name, attribute_value FROM book_characters_attributes WHERE "
    "character_id=?1 AND user_id=?2";
constexpr std::string_view kInsertAttribute =
    "INSERT INTO book_characters_attributes (attr_id, character_id, user_id, attribute_name, "
    "attribute_value, last_update) VALUES (?1,?2,?3,?4,?5,?6)";
constexpr std::string_view kDeleteAttribute =
    "DELETE FROM book_characters_attributes WHERE attr_id=?1 AND user_id=?2";

// Each Msg holds the French text first and the English second. The "Failed" messages are for
// statements that fail; the "NoRow" ones are for inserts that run but write nothing.
constexpr Msg kRetrieveFailed{"Impossible de récupérer les personnages.",
                              "Unable to retrieve characters."};
constexpr Msg kAddFailed{"Impossible d'ajouter le personnage.", "Unable to add character."};
constexpr Msg kAddNoRow{"Une erreur s'est produite lors de l'ajout du personnage.",
                        "Error adding character."};
constexpr Msg kUpdateFailed{"Impossible de mettre à jour le personnage.",
                            "Unable to update character."};
constexpr Msg kDeleteFailed{"Impossible de supprimer le personnage.", "Unable to delete character."};
constexpr Msg kRetrieveAttributesFailed{"Impossible de récupérer les attributs.",
                                        "Unable to retrieve attributes."};
constexpr Msg kAddAttributeFailed{"Impossible d'ajouter l'attribut.", "Unable to add attribute."};
constexpr Msg kAddAttributeNoRow{"Une erreur s'est produite lors de l'ajout de l'attribut.",
                                 "Error adding attribute."};
constexpr Msg kDeleteAttributeFailed{"Impossible de supprimer l'attribut.",
                                     "Unable to delete attribute."};

// Turns a message into an internal error in the language chosen by en, so the functions below need
// not repeat the choice.
AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

constexpr std::string_view kBookOfCharacter =
    "SELECT book_id FROM book_characters WHERE character_id = ?1 AND user_id = ?2";
// An entry's book is taken from its character's row, hence the join. Ownership is tested on the
// entry's own user_id, and an entry whose character row is gone yields no row.
constexpr std::string_view kBookOfAttribute =
    "SELECT c.book_id FROM book_characters_attributes a JOIN book_characters c "
    "ON c.character_id = a.character_id WHERE a.attr_id = ?1 AND a.user_id = ?2";
}  // namespace

// The visitor returns nothing, so it cannot stop the loop or report an error through its result; a
// caller that needs either has to keep that state itself.
Status get_characters(db::Connection& c, const std::string& user_id, const std::string& book_id,
                      bool en, const std::function<void(const CharacterRowView&)>& visit) {
  auto done = db::for_each_row(
      c, kSelectCharacters,
      [&](db::Row& r) {
        CharacterRowView row = read_character_row(r);
        // The link is set apart from read_character_row. Index 20 is the twenty-first and last
        // selected column.
        row.series_character_id = r.opt_text_view(20);
        // Checked after the last column has been read, so a failure in any of them keeps a
        // half-read row from the visitor.
        if (!r.failed()) visit(row);
      },
      book_id, user_id);
  if (!done) return fail(internal(kRetrieveFailed, en));
  return {};
}

// The caller supplies the id and gets the same one back on success; none is generated here.
Result<std::string> insert_character(db::Connection& c, const std::string& user_id,
                                     const std::string& character_id,
                                     const EncryptedCharacterFields& f, const std::string& book_id,
                                     bool en, const std::optional<std::string>& series_character_id,
                                     int64_t last_update) {
  // Only the chosen branch is evaluated, so the optional is dereferenced only when it holds a
  // value. An empty string still counts as a value and takes the linked branch.
  auto n = series_character_id
               ? db::execute(c, kInsertCharacterLinked, character_id, book_id, user_id,
                             f.first_name, f.last_name, f.nickname, f.age, f.gender, f.species,
                             f.nationality, f.status, f.category, f.title, f.image, f.role,
                             f.biography, f.history, f.speech_pattern, f.catchphrase, f.residence,
                             f.notes, f.color, *series_character_id, last_update)
               : db::execute(c, kInsertCharacter, character_id, book_id, user_id, f.first_name,
                             f.last_name, f.nickname, f.age, f.gender, f.species, f.nationality,
                             f.status, f.category, f.title, f.image, f.role, f.biography,
                             f.history, f.speech_pattern, f.catchphrase, f.residence, f.notes,
                             f.color, last_update);
  if (!n) return fail(internal(kAddFailed, en));
  // The statement ran without error but added no row, which is reported apart from a failed
  // statement.
  if (*n == 0) return fail(internal(kAddNoRow, en));
  return character_id;
}

// This replaces rather than merges: a field left as nullopt overwrites the stored text with NULL,
// so callers must pass all the texts, changed or not.
Result<bool> update_character(db::Connection& c, const std::string& user_id,
                              const std::string& character_id, const EncryptedCharacterFields& f,
                              int64_t last_update, bool en,
                              const std::optional<std::string>& series_character_id) {
  // Both statements list title before category.
  auto n = series_character_id
               ? db::execute(c, kUpdateCharacterLinked, f.first_name, f.last_name, f.nickname,
                             f.age, f.gender, f.species, f.nationality, f.status, f.title,
                             f.category, f.image, f.role, f.biography, f.history,
                             f.speech_pattern, f.catchphrase, f.residence, f.notes, f.color,
                             *series_character_id, last_update, character_id, user_id)
               : db::execute(c, kUpdateCharacter, f.first_name, f.last_name, f.nickname, f.age,
                             f.gender, f.species, f.nationality, f.status, f.title, f.category,
                             f.image, f.role, f.biography, f.history, f.speech_pattern,
                             f.catchphrase, f.residence, f.notes, f.color, last_update,
                             character_id, user_id);
  if (!n) return fail(internal(kUpdateFailed, en));
  // Zero rows is an answer, not an error: the id is unknown or belongs to another user. SQLite
  // counts a matched row even when its values stay the same.
  return *n > 0;
}

Result<bool> delete_character(db::Connection& c, const std::string& user_id,
                              const std::optional<std::string>& book_id,
                              const std::string& character_id, int64_t deleted_at, bool en) {
  // Only the character gets a Deletion here; the entries that go with it are not recorded one by
  // one.
  deletions::Deletion d{"book_characters", character_id, book_id, deleted_at};
  // The lambda does the deleting, and its bool tells delete_recorded whether there was anything to
  // record. The return type is spelled out because fail(...) and a bool could not be deduced to
  // one type.
  return deletions::delete_recorded(c, user_id, d, en, [&]() -> Result<bool> {
    // Tests for failure only. The row count is ignored, since a character without entries is
    // normal and must not stop the deletion.
    if (!db::execute(c, kDeleteCharacterAttributes, character_id, user_id))
      return fail(internal(kDeleteFailed, en));
    auto n = db::execute(c, kDeleteCharacter, character_id, user_id);
    if (!n) return fail(internal(kDeleteFailed, en));
    // The answer rests on the character's row alone, however many entries were removed before it.
    return *n > 0;
  });
}

Result<std::vector<StoredAttribute>> get_attributes(db::Connection& c,
                                                    const std::string& character_id,
                                                    const std::string& user_id, bool en) {
  // A character with no entries, or one of another user, gives an empty vector and not an error.
  auto rows = db::query_all(
      c, kSelectAttributes,
      [](db::Row& r) { return StoredAttribute{r.text(0), r.text(1), r.text(2)}; }, character_id,
      user_id);
  if (!rows) return fail(internal(kRetrieveAttributesFailed, en));
  // Moves the vector out of the local result; returning *rows directly would copy all the strings.
  return std::move(*rows);
}

// All the ids and texts are strings, so swapped arguments compile. The order to keep is entry,
// character, user, then kind and value, which is also the order of the placeholders.
Result<std::string> insert_attribute(db::Connection& c, const std::string& attr_id,
                                     const std::string& character_id, const std::string& user_id,
                                     const std::string& attribute_name,
                                     const std::string& attribute_value, int64_t last_update,
                                     bool en) {
  auto n = db::execute(c, kInsertAttribute, attr_id, character_id, user_id, attribute_name,
                       attribute_value, last_update);
  if (!n) return fail(internal(kAddAttributeFailed, en));
  if (*n == 0) return fail(internal(kAddAttributeNoRow, en));
  return attr_id;
}

Result<bool> delete_character_attribute(db::Connection& c, const std::string& user_id,
                                        const std::optional<std::string>& book_id,
                                        const std::string& attr_id, int64_t deleted_at, bool en) {
  // The table name tells this record from a character's, which is filed under "book_characters".
  deletions::Deletion d{"book_characters_attributes", attr_id, book_id, deleted_at};
  return deletions::delete_recorded(c, user_id, d, en, [&]() -> Result<bool> {
    auto n = db::execute(c, kDeleteAttribute, attr_id, user_id);
    if (!n) return fail(internal(kDeleteAttributeFailed, en));
    // With no matching entry this gives false, the same signal to delete_recorded as in
    // delete_character.
    return *n > 0;
  });
}

// Has no language flag, so the outcome of the query is passed on unchanged instead of being
// replaced by one of the messages above.
Result<std::optional<std::string>> book_of_character(db::Connection& c, const std::string& user_id,
    const std::string& id) {
  // The id is bound before the user, the reverse of the parameter order, because the SQL has the
  // id as ?1.
  return db::query_optional(c, kBookOfCharacter, db::text_column, id, user_id);
}

Result<std::optional<std::string>> book_of_attribute(db::Connection& c, const std::string& user_id,
    const std::string& id) {
  // Takes the entry's id, not the character's; the join in the statement leads from there to the
  // book.
  return db::query_optional(c, kBookOfAttribute, db::text_column, id, user_id);
}

}  // namespace pennox::domains::character::CharacterRepository
