// The queries of book synchronisation on characters and their entries: rows move as stored,
// nothing is decrypted, re-encrypted or compared here.
#include "domains/character/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::character::CharacterRepository {

namespace {

// get_synced_characters reads these four columns back by position: 0 to 2 as text and 3 as an
// integer. Reordering them here means reordering that reader too.
constexpr std::string_view kSyncedCharacters =
    "SELECT character_id, book_id, first_name, last_update FROM book_characters WHERE user_id = ?1";
// complete_character reads this query and kCompleteCharacter by index, so both must keep the same
// 23 columns in the same order. A column added or moved in one has to follow in the other and in
// the reader. The blank closing a literal piece keeps two SQL words apart, since adjacent pieces
// are joined with nothing between them.
constexpr std::string_view kCompleteCharactersByBook =
    "SELECT character_id, book_id, user_id, first_name, last_name, nickname, age, gender, "
    "species, nationality, status, category, title, image, role, biography, history, "
    "speech_pattern, catchphrase, residence, notes, color, last_update FROM book_characters "
    "WHERE user_id=?1 AND book_id=?2";
constexpr std::string_view kCompleteCharacter =
    "SELECT character_id, book_id, user_id, first_name, last_name, nickname, age, gender, "
    "species, nationality, status, category, title, image, role, biography, history, "
    "speech_pattern, catchphrase, residence, notes, color, last_update FROM book_characters "
    "WHERE character_id = ?1";
// Selecting the constant 1 is enough because just the presence of a row matters. With the user in
// the filter, a character stored under another user counts as absent.
constexpr std::string_view kCharacterExists =
    "SELECT 1 FROM book_characters WHERE character_id=?1 AND user_id=?2";
// The placeholders run in column order, so ?12 is category, ?13 is title and ?23 is last_update,
// and the caller has to bind in that order. There is no conflict clause: a row that the table's
// constraints refuse makes the statement fail and does not replace what is stored.
constexpr std::string_view kInsertCharacterForSync =
    "INSERT INTO book_characters (character_id, book_id, user_id, first_name, last_name, "
    "nickname, age, gender, species, nationality, status, category, title, image, role, "
    "biography, history, speech_pattern, catchphrase, residence, notes, color, last_update) "
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23)";

constexpr std::string_view kSyncedAttributes =
    "SELECT attr_id, character_id, attribute_name, last_update FROM book_characters_attributes "
    "WHERE user_id = ?1";
// An entry row is tied to a book through its character, hence the join on character_id. Being an
// inner join, it leaves out an entry whose character row does not exist. The user filter is on the
// entry's own user_id, while the book filter is on the character's.
constexpr std::string_view kCompleteAttributesByBook =
    "SELECT bca.attr_id, bca.character_id, bca.user_id, bca.attribute_name, "
    "bca.attribute_value, bca.last_update FROM book_characters_attributes bca INNER JOIN "
    "book_characters bc ON bca.character_id = bc.character_id WHERE bca.user_id=?1 AND "
    "bc.book_id=?2";
// Same six columns in the same order as kCompleteAttributesByBook, because complete_attribute
// reads both.
constexpr std::string_view kCompleteAttribute =
    "SELECT attr_id, character_id, user_id, attribute_name, attribute_value, last_update FROM "
    "book_characters_attributes WHERE attr_id = ?1";
constexpr std::string_view kAttributeExists =
    "SELECT 1 FROM book_characters_attributes WHERE attr_id=?1 AND user_id=?2";
// The values come first and the key last, so the binding order is name, value, last_update,
// attr_id, user_id. character_id is not set, so an update cannot move an entry to another
// character.
constexpr std::string_view kUpdateAttribute =
    "UPDATE book_characters_attributes SET attribute_name=?1, attribute_value=?2, "
    "last_update=?3 WHERE attr_id=?4 AND user_id=?5";
constexpr std::string_view kInsertAttributeForSync =
    "INSERT INTO book_characters_attributes (attr_id, character_id, user_id, attribute_name, "
    "attribute_value, last_update) VALUES (?1,?2,?3,?4,?5,?6)";

// In each Msg the French text comes first and the English second; internal() passes the language
// flag on to choose between them.
constexpr Msg kSyncedCharactersFailed{"Impossible de récupérer les personnages synchronisés.",
                                      "Unable to retrieve synced characters."};
constexpr Msg kCompleteCharactersFailed{"Impossible de récupérer les personnages.",
                                        "Unable to retrieve characters."};
constexpr Msg kCompleteCharacterFailed{"Impossible de récupérer le personnage complet.",
                                       "Unable to retrieve complete character."};
constexpr Msg kCharacterExistsFailed{"Impossible de vérifier l'existence du personnage.",
                                     "Unable to check character existence."};
constexpr Msg kInsertCharacterFailed{"Impossible d'insérer le personnage.",
                                     "Unable to insert character."};

constexpr Msg kSyncedAttributesFailed{
    "Impossible de récupérer les attributs des personnages synchronisés.",
    "Unable to retrieve synced character attributes."};
constexpr Msg kCompleteAttributesFailed{"Impossible de récupérer les attributs des personnages.",
                                        "Unable to retrieve character attributes."};
constexpr Msg kCompleteAttributeFailed{"Impossible de récupérer l'attribut de personnage complet.",
                                       "Unable to retrieve complete character attribute."};
constexpr Msg kAttributeExistsFailed{
    "Impossible de vérifier l'existence de l'attribut du personnage.",
    "Unable to check character attribute existence."};
constexpr Msg kUpdateAttributeFailed{"Impossible de mettre à jour l'attribut du personnage.",
                                     "Unable to update character attribute."};
constexpr Msg kInsertAttributeFailed{"Impossible d'insérer l'attribut du personnage.",
                                     "Unable to insert character attribute."};

// Replaces the database's own error with a message in the user's language. The cause is not
// carried along, so callers of these queries see which operation failed but not why.
AppError internal(const Msg& m, bool en) { return AppError::internal(m.str(en)); }

// Turns a row of either complete character query into the exchange record, shared so that both
// answer the same shape. The getter settles how NULL is treated: columns read with opt_text may be
// absent, while the three ids, first_name, category and last_update are read as required values.
exchange::BookCharactersTable complete_character(db::Row& r) {
  return exchange::BookCharactersTable{.character_id = r.text(0),
                                       .book_id = r.text(1),
                                       .user_id = r.text(2),
                                       .first_name = r.text(3),
                                       .last_name = r.opt_text(4),
                                       .nickname = r.opt_text(5),
                                       .age = r.opt_text(6),
                                       .gender = r.opt_text(7),
                                       .species = r.opt_text(8),
                                       .nationality = r.opt_text(9),
                                       .status = r.opt_text(10),
                                       .category = r.text(11),
                                       .title = r.opt_text(12),
                                       .image = r.opt_text(13),
                                       .role = r.opt_text(14),
                                       .biography = r.opt_text(15),
                                       .history = r.opt_text(16),
                                       .speech_pattern = r.opt_text(17),
                                       .catchphrase = r.opt_text(18),
                                       .residence = r.opt_text(19),
                                       .notes = r.opt_text(20),
                                       .color = r.opt_text(21),
                                       .last_update = r.i64(22)};
}

exchange::BookCharactersAttributesTable complete_attribute(db::Row& r) {
  // The values are matched to the record's members by position. The first five are all texts, so
  // two swapped indexes would still compile and would silently put, say, the character id in the
  // place of the user id.
  return exchange::BookCharactersAttributesTable{r.text(0), r.text(1), r.text(2),
                                                 r.text(3), r.text(4), r.i64(5)};
}

// Only the prepare is reported: a statement that binds or steps badly answers false.
template <class... A>
Result<bool> exists_or_false(db::Connection& c, std::string_view sql, const Msg& m, bool en,
                             const A&... args) {
  // A failed prepare concerns the statement itself, for example a missing table, and says nothing
  // about whether the row is there, so it is an error and not a false.
  auto st = c.prepare(sql);
  if (!st) return fail(internal(m, en));
  if (!st->bind_all(args...)) return false;
  auto row = st->step();
  // Both halves are needed: the first is false when the step failed, the second when it succeeded
  // but gave no row. Just a step that reached a row answers true.
  return row && *row;
}

}  // namespace

// Answers a light listing, id, book, first name and last_update, without the long texts that the
// complete queries load. A user with no characters gets an empty vector, which is a success.
Result<std::vector<SyncedCharacterRow>> get_synced_characters(db::Connection& c,
                                                              const std::string& user_id,
                                                              bool en) {
  auto rows = db::query_all(
      c, kSyncedCharacters,
      [](db::Row& r) { return SyncedCharacterRow{r.text(0), r.text(1), r.text(2), r.i64(3)}; },
      user_id);
  if (!rows) return fail(internal(kSyncedCharactersFailed, en));
  // *rows is an lvalue inside the query's result, so without the move the whole vector would be
  // copied on the way out.
  return std::move(*rows);
}

// A book with no characters, or a book id that matches nothing for this user, gives an empty
// vector and not an error.
Result<std::vector<exchange::BookCharactersTable>> get_complete_characters_by_book(
    db::Connection& c, const std::string& user_id, const std::string& book_id, bool en) {
  auto rows = db::query_all(c, kCompleteCharactersByBook, complete_character, user_id, book_id);
  if (!rows) return fail(internal(kCompleteCharactersFailed, en));
  return std::move(*rows);
}

// Answers a vector although it looks up one id, so an unknown id shows as an empty vector. Callers
// must check for that before taking the first element.
Result<std::vector<exchange::BookCharactersTable>> get_complete_character(
    db::Connection& c, const std::string& character_id, bool en) {
  auto rows = db::query_all(c, kCompleteCharacter, complete_character, character_id);
  if (!rows) return fail(internal(kCompleteCharacterFailed, en));
  return std::move(*rows);
}

Result<bool> character_exists(db::Connection& c, const std::string& user_id,
                              const std::string& character_id, bool en) {
  // The query has the character as ?1 and the user as ?2, the reverse of this function's
  // parameters. Both are strings, so swapping them would compile and simply answer false.
  return exists_or_false(c, kCharacterExists, kCharacterExistsFailed, en, character_id, user_id);
}

// Stores the fields exactly as received, still encrypted, with the last_update given by the
// caller. Taking the clock here instead would make a copied row look newer than its source.
Result<bool> insert_character_for_sync(db::Connection& c, const std::string& character_id,
                                       const std::string& book_id, const std::string& user_id,
                                       const EncryptedCharacterFields& f, int64_t last_update,
                                       bool en) {
  // 23 values for 23 placeholders: three ids, nineteen fields and the time. category goes before
  // title, as in the column list.
  auto n = db::execute(c, kInsertCharacterForSync, character_id, book_id, user_id, f.first_name,
                       f.last_name, f.nickname, f.age, f.gender, f.species, f.nationality,
                       f.status, f.category, f.title, f.image, f.role, f.biography, f.history,
                       f.speech_pattern, f.catchphrase, f.residence, f.notes, f.color,
                       last_update);
  if (!n) return fail(internal(kInsertCharacterFailed, en));
  // Answers whether a row was written; a statement that could not run has already left as an error
  // above.
  return *n > 0;
}

// The entries' counterpart of get_synced_characters: it carries the entry's name but not its
// value, which has to be fetched through one of the complete queries.
Result<std::vector<SyncedCharacterAttributeRow>> get_synced_character_attributes(
    db::Connection& c, const std::string& user_id, bool en) {
  auto rows = db::query_all(
      c, kSyncedAttributes,
      [](db::Row& r) {
        return SyncedCharacterAttributeRow{r.text(0), r.text(1), r.text(2), r.i64(3)};
      },
      user_id);
  if (!rows) return fail(internal(kSyncedAttributesFailed, en));
  return std::move(*rows);
}

// Gathers the entries of every character of the book in one query, so the result is flat;
// character_id in each record tells whose entry it is.
Result<std::vector<exchange::BookCharactersAttributesTable>>
get_complete_character_attributes_by_book(db::Connection& c, const std::string& user_id,
                                          const std::string& book_id, bool en) {
  auto rows = db::query_all(c, kCompleteAttributesByBook, complete_attribute, user_id, book_id);
  if (!rows) return fail(internal(kCompleteAttributesFailed, en));
  return std::move(*rows);
}

// Like get_complete_character, an id that matches nothing gives an empty vector.
Result<std::vector<exchange::BookCharactersAttributesTable>> get_complete_character_attribute(
    db::Connection& c, const std::string& attr_id, bool en) {
  auto rows = db::query_all(c, kCompleteAttribute, complete_attribute, attr_id);
  if (!rows) return fail(internal(kCompleteAttributeFailed, en));
  return std::move(*rows);
}

Result<bool> character_attribute_exists(db::Connection& c, const std::string& user_id,
                                        const std::string& attr_id, bool en) {
  // The entry id is ?1 and the user ?2, again the reverse of the parameters.
  return exists_or_false(c, kAttributeExists, kAttributeExistsFailed, en, attr_id, user_id);
}

// Overwrites name, value and time together. False means that no row has this entry id under this
// user, so a caller can tell a missing entry from a failed statement, which is an error.
Result<bool> update_character_attribute(db::Connection& c, const std::string& user_id,
                                        const std::string& attr_id,
                                        const std::string& attribute_name,
                                        const std::string& attribute_value, int64_t last_update,
                                        bool en) {
  auto n = db::execute(c, kUpdateAttribute, attribute_name, attribute_value, last_update, attr_id,
                       user_id);
  if (!n) return fail(internal(kUpdateAttributeFailed, en));
  return *n > 0;
}

// Keeps the id, the texts and the time it is given, so the same entry can be recognised by id and
// compared by last_update later. It does not check first whether the entry exists;
// character_attribute_exists answers that.
Result<bool> insert_character_attribute_for_sync(db::Connection& c, const std::string& attr_id,
                                                 const std::string& character_id,
                                                 const std::string& user_id,
                                                 const std::string& attribute_name,
                                                 const std::string& attribute_value,
                                                 int64_t last_update, bool en) {
  auto n = db::execute(c, kInsertAttributeForSync, attr_id, character_id, user_id, attribute_name,
                       attribute_value, last_update);
  if (!n) return fail(internal(kInsertAttributeFailed, en));
  return *n > 0;
}

}  // namespace pennox::domains::character::CharacterRepository
