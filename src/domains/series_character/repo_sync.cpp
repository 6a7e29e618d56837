// The queries of series synchronisation on series characters and their attributes: rows move as
// stored, nothing is decrypted, re-encrypted or compared here.
#include "domains/series_character/repo.h"
#include "helpers/messages.h"

namespace pennox::domains::series_character::SeriesCharacterRepository {

namespace {

// ON CONFLICT covers the uniqueness of character_id and nothing else, so a NULL category still
// fails the statement even when the row exists. excluded names the row that would have been
// inserted: its series_id and user_id, ?2 and ?3, are used for a new row and ignored for an
// existing one because the SET list omits them. A column added to the table must be added to the
// column list, the VALUES and the SET list, or existing rows would keep their old value.
constexpr std::string_view kUpsertCharacter =
    "INSERT INTO series_characters (character_id, series_id, user_id, first_name, last_name, "
    "nickname, age, gender, species, nationality, status, category, title, image, role, "
    "biography, history, speech_pattern, catchphrase, residence, notes, color, last_update) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
    "?20, ?21, ?22, ?23) ON CONFLICT(character_id) DO UPDATE SET first_name = excluded.first_name, "
    "last_name = excluded.last_name, nickname = excluded.nickname, age = excluded.age, "
    "gender = excluded.gender, species = excluded.species, nationality = excluded.nationality, "
    "status = excluded.status, category = excluded.category, title = excluded.title, "
    "image = excluded.image, role = excluded.role, biography = excluded.biography, "
    "history = excluded.history, speech_pattern = excluded.speech_pattern, "
    "catchphrase = excluded.catchphrase, residence = excluded.residence, notes = excluded.notes, "
    "color = excluded.color, last_update = excluded.last_update";
// Category is ?9 and title ?10 here, while kUpdateCharacter in repo.cpp has title at ?9 and
// category at ?10. Both are optional strings, so the argument lists of the two updates must not be
// interchanged.
constexpr std::string_view kUpdateCharacterForSync =
    "UPDATE series_characters SET first_name = ?1, last_name = ?2, nickname = ?3, age = ?4, "
    "gender = ?5, species = ?6, nationality = ?7, status = ?8, category = ?9, title = ?10, "
    "image = ?11, role = ?12, biography = ?13, history = ?14, speech_pattern = ?15, "
    "catchphrase = ?16, residence = ?17, notes = ?18, color = ?19, last_update = ?20 "
    "WHERE character_id = ?21 AND user_id = ?22";
// complete_character reads these columns by index, so the order is part of its contract: title is
// column 11 and category column 12, the reverse of kUpsertCharacter. The unary plus keeps user_id
// out of index selection, leaving series_id as the term an index can serve.
constexpr std::string_view kCompleteCharacters =
    "SELECT character_id, series_id, user_id, first_name, last_name, nickname, age, gender, "
    "species, nationality, status, title, category, image, role, biography, history, "
    "speech_pattern, catchphrase, residence, notes, color, last_update FROM series_characters "
    "WHERE series_id = ?1 AND +user_id = ?2";
// user_id has no unary plus because it is the sole filter, and an index on it is welcome.
constexpr std::string_view kSyncedCharacters =
    "SELECT character_id, series_id, first_name, last_update FROM series_characters "
    "WHERE user_id = ?1";
constexpr std::string_view kAttributeExists =
    "SELECT 1 FROM series_characters_attributes WHERE attr_id = ?1 AND user_id = ?2";
// On a known attr_id, the character_id and user_id bound as ?2 and ?3 are not written, so
// synchronising an attribute cannot attach it to another character.
constexpr std::string_view kUpsertAttribute =
    "INSERT INTO series_characters_attributes (attr_id, character_id, user_id, attribute_name, "
    "attribute_value, last_update) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(attr_id) DO UPDATE "
    "SET attribute_name = excluded.attribute_name, attribute_value = excluded.attribute_value, "
    "last_update = excluded.last_update";
// The new values are numbered before the keys, so attr_id and user_id are bound last, unlike in
// kUpsertAttribute where the ids come first.
constexpr std::string_view kUpdateAttributeForSync =
    "UPDATE series_characters_attributes SET attribute_name = ?1, attribute_value = ?2, "
    "last_update = ?3 WHERE attr_id = ?4 AND user_id = ?5";
constexpr std::string_view kSyncedAttributes =
    "SELECT attr_id, character_id, attribute_name, last_update FROM series_characters_attributes "
    "WHERE user_id = ?1";
// The join is needed because an attribute row holds no series_id; the series is known through its
// character. Being an inner join, it leaves out an attribute whose character row is gone. The
// sca.user_id returned is the attribute's own and may differ from the user asked for, who is
// matched against sc.user_id.
constexpr std::string_view kCompleteAttributes =
    "SELECT sca.attr_id, sca.character_id, sca.user_id, sca.attribute_name, sca.attribute_value, "
    "sca.last_update FROM series_characters_attributes sca INNER JOIN series_characters sc "
    "ON sca.character_id = sc.character_id WHERE sc.series_id = ?1 AND +sc.user_id = ?2";

constexpr Msg kUpsertCharacterFailed{"Impossible d'insérer le personnage pour sync.",
                                     "Unable to insert character for sync."};
constexpr Msg kUpdateCharacterFailed{"Impossible de mettre à jour le personnage pour sync.",
                                     "Unable to update character for sync."};
constexpr Msg kCompleteCharactersFailed{"Impossible de récupérer les personnages pour sync.",
                                        "Unable to retrieve characters for sync."};
constexpr Msg kSyncedCharactersFailed{"Impossible de récupérer les personnages de série pour sync.",
                                      "Unable to retrieve series characters for sync."};
constexpr Msg kAttributeExistsFailed{"Impossible de vérifier l'existence de l'attribut.",
                                     "Unable to check attribute existence."};
constexpr Msg kUpsertAttributeFailed{"Impossible d'insérer l'attribut pour sync.",
                                     "Unable to insert attribute for sync."};
constexpr Msg kUpdateAttributeFailed{"Impossible de mettre à jour l'attribut pour sync.",
                                     "Unable to update attribute for sync."};
constexpr Msg kSyncedAttributesFailed{
    "Impossible de récupérer les attributs de personnage pour sync.",
    "Unable to retrieve character attributes for sync."};
constexpr Msg kCompleteAttributesFailed{"Impossible de récupérer les attributs par série.",
                                        "Unable to retrieve attributes by series."};

// repo.cpp has a helper of the same name in the same enclosing namespace; the unnamed namespaces
// keep the two from clashing when linked.
AppError internal(const Msg& m, bool en) {
  return AppError::internal(m.str(en));
}

// last_update is read as 0 where a row holds NULL, so that one such row cannot fail a listing.
CompleteSeriesCharacterRow complete_character(db::Row& r) {
  // The struct is filled by field name, so the order of SeriesCharacterFields does not matter
  // here; what must agree is each index with its column in kCompleteCharacters, from 0 for
  // character_id to 22 for last_update.
  CompleteSeriesCharacterRow row;
  row.character_id = r.text(0);
  row.series_id = r.text(1);
  row.user_id = r.text(2);
  SeriesCharacterFields& f = row.fields;
  f.first_name = r.text(3);
  // Optional reads keep NULL as absent, so a row passed on to the upsert stores NULL again and not
  // an empty text. The list view differs: it gives the empty text for a NULL last_name or title.
  f.last_name = r.opt_text(4);
  f.nickname = r.opt_text(5);
  f.age = r.opt_text(6);
  f.gender = r.opt_text(7);
  f.species = r.opt_text(8);
  f.nationality = r.opt_text(9);
  f.status = r.opt_text(10);
  f.title = r.opt_text(11);
  // Read as plain text because the column refuses NULL, although the field is optional for the
  // writers' sake; in a row read here the category is therefore always set.
  f.category = r.text(12);
  f.image = r.opt_text(13);
  f.role = r.opt_text(14);
  f.biography = r.opt_text(15);
  f.history = r.opt_text(16);
  f.speech_pattern = r.opt_text(17);
  f.catchphrase = r.opt_text(18);
  f.residence = r.opt_text(19);
  f.notes = r.opt_text(20);
  f.color = r.opt_text(21);
  row.last_update = r.i64_or(22, 0);
  return row;
}

}  // namespace

Result<bool> upsert_series_character(db::Connection& c, const std::string& character_id,
                                     const std::string& series_id, const std::string& user_id,
                                     const SeriesCharacterFields& f, int64_t last_update, bool en) {
  // The arguments follow kUpsertCharacter, with category before title. An absent text is bound as
  // NULL and clears the stored one on conflict, since the SET list copies the excluded values as
  // they are.
  auto n = db::execute(c, kUpsertCharacter, character_id, series_id, user_id, f.first_name,
                       f.last_name, f.nickname, f.age, f.gender, f.species, f.nationality, f.status,
                       f.category, f.title, f.image, f.role, f.biography, f.history,
                       f.speech_pattern, f.catchphrase, f.residence, f.notes, f.color, last_update);
  if (!n) return fail(internal(kUpsertCharacterFailed, en));
  // Both outcomes, a new row and a rewritten one, count as one row and give true, so the answer
  // does not tell them apart. A caller that needs to know must ask series_character_exists first.
  return *n > 0;
}

Result<bool> update_series_character_for_sync(db::Connection& c, const std::string& user_id,
                                              const std::string& character_id,
                                              const SeriesCharacterFields& f, int64_t last_update,
                                              bool en) {
  // last_update is written as given, with no test against the stored one: an update stamped 100
  // replaces a row stamped 200. Deciding which side is newer is up to the caller, before this
  // call.
  auto n = db::execute(c, kUpdateCharacterForSync, f.first_name, f.last_name, f.nickname, f.age,
                       f.gender, f.species, f.nationality, f.status, f.category, f.title, f.image,
                       f.role, f.biography, f.history, f.speech_pattern, f.catchphrase, f.residence,
                       f.notes, f.color, last_update, character_id, user_id);
  if (!n) return fail(internal(kUpdateCharacterFailed, en));
  // False is not an error: it says that no row has this id for this user, and unlike the upsert
  // nothing is created.
  return *n > 0;
}

Result<std::vector<CompleteSeriesCharacterRow>> get_complete_series_characters_by_series(
    db::Connection& c, const std::string& user_id, const std::string& series_id, bool en) {
  // The parameters are bound in the order of the placeholders, series before user, the reverse of
  // this function's own parameters. Both are strings, so exchanging them would compile and find
  // nothing.
  auto rows = db::query_all(c, kCompleteCharacters, complete_character, series_id, user_id);
  if (!rows) return fail(internal(kCompleteCharactersFailed, en));
  // The list is moved out of the local result, which spares a copy of all the texts.
  return std::move(*rows);
}

Result<std::vector<SyncedSeriesCharacterRow>> get_synced_series_characters(
    db::Connection& c, const std::string& user_id, bool en) {
  auto rows = db::query_all(
      c, kSyncedCharacters,
      [](db::Row& r) {
        // The fields are filled by position, in the column order of kSyncedCharacters. A NULL
        // last_update becomes 0, so in a comparison of times such a row counts as older than one
        // with a positive stamp.
        return SyncedSeriesCharacterRow{r.text(0), r.text(1), r.text(2), r.i64_or(3, 0)};
      },
      user_id);
  if (!rows) return fail(internal(kSyncedCharactersFailed, en));
  return std::move(*rows);
}

Result<bool> series_character_attribute_exists(db::Connection& c, const std::string& user_id,
                                               const std::string& attr_id, bool en) {
  auto found = db::exists(c, kAttributeExists, attr_id, user_id);
  if (!found) return fail(internal(kAttributeExistsFailed, en));
  // The outer result has been checked, so this is the plain answer; an attribute stored under
  // another user gives false.
  return *found;
}

Result<bool> upsert_series_character_attribute(db::Connection& c, const std::string& attr_id,
                                               const std::string& character_id,
                                               const std::string& user_id,
                                               const std::string& attribute_name,
                                               const std::string& attribute_value,
                                               int64_t last_update, bool en) {
  // The id arguments are in statement order: attribute, character, user. All three are strings, so
  // the compiler would not notice a swap.
  auto n = db::execute(c, kUpsertAttribute, attr_id, character_id, user_id, attribute_name,
                       attribute_value, last_update);
  if (!n) return fail(internal(kUpsertAttributeFailed, en));
  // True for an inserted row as well as for a rewritten one, as in upsert_series_character.
  return *n > 0;
}

Result<bool> update_series_character_attribute_for_sync(db::Connection& c,
                                                        const std::string& user_id,
                                                        const std::string& attr_id,
                                                        const std::string& attribute_name,
                                                        const std::string& attribute_value,
                                                        int64_t last_update, bool en) {
  // The arguments follow the numbering of kUpdateAttributeForSync, values first and keys last, not
  // the order of this function's parameters. The attribute's character is not passed because an
  // update leaves it unchanged.
  auto n = db::execute(c, kUpdateAttributeForSync, attribute_name, attribute_value, last_update,
                       attr_id, user_id);
  if (!n) return fail(internal(kUpdateAttributeFailed, en));
  return *n > 0;
}

Result<std::vector<SyncedSeriesCharacterAttributeRow>> get_synced_series_character_attributes(
    db::Connection& c, const std::string& user_id, bool en) {
  auto rows = db::query_all(
      c, kSyncedAttributes,
      [](db::Row& r) {
        // The value column is not selected: this listing carries the ids, the stored name and the
        // time, and get_complete_series_character_attributes_by_series gives the values.
        return SyncedSeriesCharacterAttributeRow{r.text(0), r.text(1), r.text(2), r.i64_or(3, 0)};
      },
      user_id);
  if (!rows) return fail(internal(kSyncedAttributesFailed, en));
  return std::move(*rows);
}

Result<std::vector<exchange::SeriesCharacterAttributesTable>>
get_complete_series_character_attributes_by_series(db::Connection& c, const std::string& user_id,
                                                   const std::string& series_id, bool en) {
  auto rows = db::query_all(
      c, kCompleteAttributes,
      [](db::Row& r) {
        // Filled by position from kCompleteAttributes, with user_id third and last_update sixth;
        // the initialiser must be kept in step with both the query and the exchange struct.
        return exchange::SeriesCharacterAttributesTable{r.text(0), r.text(1), r.text(2),
                                                    r.text(3), r.text(4), r.i64_or(5, 0)};
      },
      series_id, user_id);
  // A character without attributes, or a series without characters, yields an empty list and not
  // this error, which is for a statement or a row that failed.
  if (!rows) return fail(internal(kCompleteAttributesFailed, en));
  return std::move(*rows);
}

}  // namespace pennox::domains::series_character::SeriesCharacterRepository
