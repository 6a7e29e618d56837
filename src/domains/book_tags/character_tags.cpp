/*
 * Builds the character tags in two passes: the rows are read with their first names still
 * encrypted, then each name is decrypted with the user's cipher. The first failure ends the call,
 * so no partial list is returned.
 */
#include "domains/book_tags/character_tags.h"

#include <utility>

#include "domains/book/repo.h"
#include "helpers/field_cipher.h"
#include "helpers/messages.h"

namespace pennox::domains::book_tags {

namespace {
constexpr std::string_view kCharacters =
    "SELECT character_id, first_name FROM book_characters WHERE book_id=?1 AND user_id=?2";
constexpr Msg kCharactersFailed{"Impossible de récupérer les personnages.",
                                "Unable to retrieve characters."};
}  // namespace

Result<std::vector<TagOption>> character_tags(db::Connection& c, const std::string& user_id,
                                              const std::string& book_id, bool en) {
  // Called only so that its failure stops the list; the switches it returns are ignored and filter
  // nothing.
  TRY(book::BookRepository::get_book_tools(c, user_id, book_id, en));
  auto cipher = TRY(helpers::FieldCipher::for_user(user_id));
  auto rows = db::query_all(
      c, kCharacters,
      [](db::Row& r) {
        return std::pair{r.text(0), r.text(1)};
      },
      book_id, user_id);
  if (!rows) return fail(AppError::internal(kCharactersFailed.str(en)));
  std::vector<TagOption> out;
  out.reserve(rows->size());
  for (auto& [id, first_name] : *rows) {
    // A single name that cannot be decrypted fails the whole list instead of being skipped.
    std::string name = TRY(cipher.decrypt_or_empty(first_name));
    out.push_back(TagOption{std::move(name), std::move(id)});
  }
  return out;
}

}  // namespace pennox::domains::book_tags
