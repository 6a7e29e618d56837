// Store rows that the location, world, spell and book-tag tests need beside their own commands:
// books, tool switches, series items to link to, and encrypted values written by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "helpers/credentials.h"
#include "helpers/field_cipher.h"
#include "platform/credential_store.h"
#include "support/test_store.h"

namespace pennox::testing {

inline void exec(TestStore& store, const std::string& sql) {
  auto r = store.conn().execute_batch(sql);
  ASSERT_TRUE(r) << sql << ": " << r.error().message();
}

inline int64_t count(TestStore& store, const std::string& sql) {
  return db::query_one(store.conn(), sql, [](db::Row& r) { return r.i64(0); }).value();
}

inline std::string text_of(TestStore& store, const std::string& sql) {
  return db::query_one(store.conn(), sql, [](db::Row& r) { return r.text_or_empty(0); }).value();
}

inline void add_book(TestStore& store, const std::string& book_id,
                     const std::string& user_id = "u1") {
  exec(store, "INSERT INTO zorv_books (book_id, author_id, title, hashed_title) VALUES ('" +
                  book_id + "', '" + user_id + "', 't', 'h')");
}

inline void set_tools(TestStore& store, const std::string& book_id, int characters, int worlds,
                      int locations, int spells) {
  exec(store,
       "INSERT OR REPLACE INTO book_tools (book_id, user_id, characters_enabled, worlds_enabled, "
       "locations_enabled, spells_enabled) VALUES ('" +
           book_id + "', 'u1', " + std::to_string(characters) + ", " + std::to_string(worlds) +
           ", " + std::to_string(locations) + ", " + std::to_string(spells) + ")");
}

// A series "sr1" of user u1 holding the series location "sl1", world "sw1" and spell "ss1".
inline void add_series_items(TestStore& store) {
  exec(store,
       "INSERT OR IGNORE INTO zorv_users (user_id, username, email, origin_email, origin_username) "
       "VALUES ('u1', 'u', 'e', 'e', 'u');"
       "INSERT INTO book_series (series_id, user_id, name, hashed_name) VALUES ('sr1', 'u1', 'n', "
       "'h');"
       "INSERT INTO series_locations (loc_id, series_id, user_id, loc_name, loc_original_name) "
       "VALUES ('sl1', 'sr1', 'u1', 'n', 'h');"
       "INSERT INTO series_worlds (world_id, series_id, user_id, name, hashed_name) "
       "VALUES ('sw1', 'sr1', 'u1', 'n', 'h');"
       "INSERT INTO series_spells (spell_id, series_id, user_id, name, name_hash) "
       "VALUES ('ss1', 'sr1', 'u1', 'n', 'h');");
}

// Encrypted under u1's key, as the services store it.
inline std::string enc(TestStore& store, const std::string& clear) {
  return helpers::FieldCipher(store.key()).encrypt(clear).value();
}

inline std::string dec(TestStore& store, const std::string& field) {
  return helpers::FieldCipher(store.key()).decrypt(field).value();
}

// Takes u1's key material out of the credential store.
inline void drop_key(TestStore&) {
  ASSERT_TRUE(platform::credential_store().remove(helpers::encryption_key_entry("u1")));
}

}  // namespace pennox::testing
