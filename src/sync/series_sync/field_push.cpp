// The push of one edited field of a series-linked book element to its series element and to every
// book element linked to it. The column reaches the SQL only as a constant of the whitelist.
#include "sync/series_sync/service.h"

#include <array>

#include "sync/series_sync/repo.h"
#include "helpers/field_cipher.h"
#include "helpers/time_util.h"

namespace pennox::sync::series_sync::SeriesSyncService {

namespace {

namespace SYR = SeriesSyncRepository;
using helpers::FieldCipher;

struct KindRule {
  std::string_view name;
  ElementKind kind;
  std::array<std::string_view, 18> columns;  // the series-side whitelist
};

constexpr std::array<KindRule, 4> kRules{{
    {"spell", ElementKind::Spell,
     {"name", "description", "appearance", "power_level", "components", "limitations", "notes"}},
    {"world", ElementKind::World,
     {"name", "history", "politics", "economy", "religion", "languages"}},
    {"location", ElementKind::Location, {"name", "loc_name"}},
    {"character", ElementKind::Character,
     {"first_name", "last_name", "nickname", "age", "gender", "species", "nationality", "status",
      "title", "category", "role", "biography", "history", "speech_pattern", "catchphrase",
      "residence", "notes", "color"}},
}};

constexpr Msg kFieldNotAllowed{"Champ non autorisé: ", "Field not allowed: "};

// The camelCase names of two-word columns; any other field is taken as it is.
std::string column_for_field(ElementKind kind, const std::string& field) {
  struct Alias { ElementKind kind; std::string_view field, column; };
  static constexpr std::array<Alias, 5> kAliases{{
      {ElementKind::Spell, "powerLevel", "power_level"},
      {ElementKind::Location, "locName", "loc_name"},
      {ElementKind::Character, "firstName", "first_name"},
      {ElementKind::Character, "lastName", "last_name"},
      {ElementKind::Character, "speechPattern", "speech_pattern"},
  }};
  for (const auto& a : kAliases)
    if (a.kind == kind && a.field == field) return std::string(a.column);
  return field;
}

// The whitelisted column as a constant of this file (never the caller's text), or none.
std::optional<std::string_view> allowed(const KindRule& rule, std::string_view column) {
  for (auto c : rule.columns)
    if (!c.empty() && c == column) return c;
  return std::nullopt;
}

}  // namespace

Result<SeriesSyncUploadResult> series_sync_upload(db::Connection& c, const std::string& user_id,
                                                  const exchange::SeriesSyncUploadPayload& p,
                                                  bool en) {
  const KindRule* rule = nullptr;
  for (const auto& r : kRules)
    if (r.name == p.sync_type) rule = &r;
  if (!rule) return SeriesSyncUploadResult{};
  auto link = TRY(SYR::get_series_link(c, rule->kind, user_id, p.book_element_id, en));
  if (!link) return SeriesSyncUploadResult{};
  auto k = TRY(FieldCipher::for_user(user_id));
  std::string value = TRY(k.encrypt(p.value));
  std::string column = column_for_field(rule->kind, p.field);
  auto series_column = allowed(*rule, column);
  if (!series_column)
    return fail(AppError::validation(kFieldNotAllowed.str(en) + column));
  // The location's name is loc_name on both sides.
  std::string_view book_column =
      rule->kind == ElementKind::Location ? std::string_view("loc_name") : *series_column;
  int64_t now = helpers::now_unix();
  // The series row and its linked book rows change together or not at all.
  return db::in_savepoint(c, [&]() -> Result<SeriesSyncUploadResult> {
    bool changed = TRY(SYR::update_series_field(c, rule->kind, user_id, *link,
                                                rule->kind == ElementKind::Location
                                                    ? std::string_view("loc_name")
                                                    : *series_column,
                                                value, now, en));
    if (!changed) return SeriesSyncUploadResult{};
    int64_t n = TRY(SYR::update_linked_field(c, rule->kind, user_id, *link, book_column, value,
                                             now, en));
    return SeriesSyncUploadResult{true, n};
  });
}

}  // namespace pennox::sync::series_sync::SeriesSyncService
