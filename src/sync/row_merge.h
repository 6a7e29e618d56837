// Rows other than texts (characters and their attributes, locations, worlds, spells, plot rows,
// a series' elements) meet their stored copy field by field against the row as both sides last
// exchanged it (its base): a field changed on one side only is kept from that side, a field
// changed on both goes to the later row, and each such field is reported. A row without a base
// is left to go whole by its time, as it always did. Pure functions of JSON values (complete
// books or series in their exchange form), shared by the back end and the writing service.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <string_view>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pennox::sync {

enum class RowSide { Book, Series };

// One field both sides changed since their base; the later row's value stands.
struct FieldConflict {
  std::string kind;   // the exchange array, "characters", "seriesWorlds", ...
  std::string id;     // the row's id
  std::string name;   // the element's name as it now stands ("" when it has none)
  std::string field;  // the exchange key of the field, "role", "firstName", ...
};

struct MergedRows {
  nlohmann::json rows;  // `incoming` with every row that has a base merged
  std::vector<FieldConflict> conflicts;
  // The rows merged into one that differs from the received one (array → ids): the other side
  // lacks fields of this one.
  nlohmann::json onward = nlohmann::json::object();
  // Against stale bases of the sender: row id → {fields: those the sender's values now hold,
  // copyTime: the stored row's time before the merge, lastTime: the merged row's}.
  nlohmann::json set_since = nlohmann::json::object();
};

// Marks a base of an earlier data generation (the service put back to an older copy). A stale
// base still tells which fields its side changed since (those differing from it). Where the
// sender's base is stale, the stored value of a field the sender did not change is kept only when
// a machine set it since the restore (`set_since`, row id → what the service kept of the row, as
// the result's `set_since` gives it), or where the stored row is as new as the sender's base (its
// time against the base's): a field the sender did not change never replaces a value newer than
// its base. Otherwise the stored value is the older copy's and the sender's stands.
inline constexpr std::string_view kStaleBaseKey = "~stale";

// Whose bases they are: the sender's (the service meets a client's rows) or this side's.
enum class BasesOf { Incoming, Stored };

// `incoming` (received rows) against `stored` (this side's rows of the same book or series, same
// form) and `bases` (row id → the row as last exchanged). A merged row that differs from the
// received one is dated a second after the later of the two, so that it travels on to the other
// side; one the same as the stored one keeps the stored time. `set_since` says what was set since
// the restore in the service's rows: the stored ones where the bases are the sender's, the
// incoming ones where they are this side's. Where this side's own base is stale (rows taken
// before the refresh that sends this side's rows, such as one read back after an online change)
// and the service said what was set in the row, the row is met the other way round, as the
// service will meet this side's row when it is sent: a value the service holds from the older copy
// does not replace the one held here.
MergedRows merge_rows(RowSide side, nlohmann::json incoming, const nlohmann::json& stored,
                      const nlohmann::json& bases, BasesOf owner,
                      const nlohmann::json& set_since = nlohmann::json::object());

// An online write of one element in a screen's form (`incoming`) meeting the stored element in
// the same form and the form as the window read it (`base`), by the same rule: a field changed on
// one side only is kept from that side, one changed on both keeps the incoming value (the write
// is the later) and is reported under `kind`, the row named by `name_key`.
nlohmann::json merge_form(std::string_view kind, std::string_view id_key,
                          std::string_view name_key, const nlohmann::json& incoming,
                          const nlohmann::json& stored, const nlohmann::json& base,
                          std::vector<FieldConflict>& conflicts);

// The fields of `row` whose values differ from `was` (the same row at another time), its time and
// owners aside, a blank text and an absent one alike.
std::vector<std::string> changed_fields(const nlohmann::json& was, const nlohmann::json& row);

// The conflicts as the front end reads them: [{kind, id, name, field}].
nlohmann::json conflicts_json(const std::vector<FieldConflict>& conflicts);

// Whether the rows of this array of a complete book or series merge field by field.
bool merges_by_field(RowSide side, std::string_view array);

// What a receiving command answers: true, or {rowConflicts, sendBack} when fields met or rows
// were merged into ones the sender lacks (sendBack: array → ids, to be sent at once).
nlohmann::json receiving_answer(const MergedRows& merged);

// The rows of a complete book or series that merge field by field: row id → row.
nlohmann::json mergeable_rows(RowSide side, const nlohmann::json& complete);

// What the writer typed in a row (its exchange form), as a digest: every field but its time, its
// owners and derived digests, a blank text and an absent one alike, so that two sides (or a side
// and a base) holding the same fields have the same digest whatever their times.
std::string row_digest(const nlohmann::json& row);
// The digest of every mergeable row of `complete` (a complete book or series, or only some of its
// arrays): row id → digest.
std::unordered_map<std::string, std::string> row_digests(RowSide side,
                                                         const nlohmann::json& complete);

}  // namespace pennox::sync
