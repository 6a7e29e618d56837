// Rows other than texts (here a character and a spell of the realistic book) changed on two
// machines before they meet again, each edit made through the window's own data path (online:
// the service's request, then the changed row read back into the local store; offline: the local
// command): a field changed on one machine only is kept from it, a field changed on both goes to
// the later, the writer is told which element and field, and every copy ends the same.
#include <gtest/gtest.h>

#include <functional>

#include "service/support/three_party_author.h"
#include "support/test_clock.h"

namespace pennox::test {
namespace {

using namespace sync_driver;

std::string text(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

json spell_form(const json& row) {
  return {{"name", text(row["name"])}, {"description", text(row["description"])},
          {"appearance", text(row["appearance"])}, {"tags", json::parse(text(row["tags"]))},
          {"powerLevel", row["power_level"]}, {"components", row["components"]},
          {"limitations", row["limitations"]}, {"notes", row["notes"]}};
}

struct Kind {
  const char* array;  // in the whole book and the comparison record
  const char* id_key;
  std::string id;
  const char* name;   // the element's name, as the writer is told
  // The field (exchange key) → the form's key.
  std::function<std::string(const std::string&)> form_key;
  // Saves `form` through the data path of a machine online or offline.
  std::function<void(Machine&, bool online, const json& row, const std::string& field, const std::string& value)> edit;
};

const json* row_of(const json& whole, const Kind& k) { return find(whole[k.array], json(k.id), k.id_key); }

// Online: the service's request, then the changed row read back through the receiving path.
void read_back(Machine& m, const Kind& k) {
  json rows = m.request("POST", "book/sync/server-to-client", {{"bookToSync", naming(k.array, k.id)}});
  m.told(m.call("sync_book_to_client", {{"data", rows}}));
}

std::vector<Kind> kinds() {
  auto character_key = [](const std::string& f) {
    if (f == "first_name") return std::string("name");
    if (f == "speech_pattern") return std::string("speechPattern");
    return f;
  };
  auto spell_key = [](const std::string& f) { return f == "power_level" ? std::string("powerLevel") : f; };
  return {
      {"characters", "character_id", "b1-char1", "Élise", character_key,
       [character_key](Machine& m, bool online, const json& row, const std::string& field, const std::string& value) {
         json form = character_form(row);
         form[character_key(field)] = value;
         if (online) {
           m.request("POST", "character/update", {{"character", form}});
           read_back(m, kinds()[0]);
         } else {
           EXPECT_EQ(m.call("update_character", {{"data", {{"character", form}}}}), true);
         }
       }},
      {"spells", "spell_id", "b1-sp1", "Givre", spell_key,
       [spell_key](Machine& m, bool online, const json& row, const std::string& field, const std::string& value) {
         json form = spell_form(row);
         form[spell_key(field)] = value;
         if (online) {
           json body = form;
           body["id"] = row["spell_id"];
           m.request("PUT", "spell/update", body);
           read_back(m, kinds()[1]);
         } else {
           EXPECT_EQ(m.call("update_spell", {{"data", {{"spellId", row["spell_id"]}, {"spell", form}}}}), true);
         }
       }},
  };
}

struct Edit {
  int machine;
  bool online;
  int field;  // which of the kind's two fields
  const char* value;
};
struct Case {
  const char* name;
  Edit first, second;  // in this order, ten seconds apart
  int exchanges_first;  // the machine that refreshes first
  bool same_field;
};

TEST(SyncThreePartyRows, RowsMergeFieldByField) {
  const std::vector<std::pair<std::string, std::string>> fields{{"nickname", "role"}, {"description", "components"}};
  const std::vector<Case> cases{
      // The desktop, offline and not yet refreshed, saves its whole form after the laptop changed
      // another field online: the desktop's later row must not bring the old value back.
      {"one field online on A, another offline on B", {0, true, 0, "Alma Vérane"}, {1, false, 1, "la Rousse"}, 1, false},
      {"one field each offline, the earlier exchanges first", {0, false, 0, "Alma Vérane"}, {1, false, 1, "la Rousse"}, 0, false},
      {"one field each offline, the later exchanges first", {0, false, 0, "Alma Vérane"}, {1, false, 1, "la Rousse"}, 1, false},
      {"the same field offline on both, the earlier exchanges first", {0, false, 0, "Alma Vérane"}, {1, false, 0, "la Rousse"}, 0, true},
      {"the same field offline on both, the later exchanges first", {0, false, 0, "Alma Vérane"}, {1, false, 0, "la Rousse"}, 1, true},
  };
  ServiceProcess service;
  const auto all = kinds();
  for (size_t k = 0; k < all.size(); ++k) {
    const Kind& kind = all[k];
    const std::string f[2] = {fields[k].first, fields[k].second};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.array) + ": " + c.name);
      testing::TestClock clock(1790000000);
      Author author(service, "rows" + std::to_string(k) + "-" + std::to_string(&c - cases.data()), 2);
      ASSERT_TRUE(author.ready());
      author.share_book();
      for (const Edit& e : {c.first, c.second}) {
        clock.advance(10);
        Machine& m = author.m[e.machine];
        const json whole = m.book("b1");
        const json* row = row_of(whole, kind);
        ASSERT_NE(row, nullptr);
        kind.edit(m, e.online, *row, f[e.field], e.value);
      }
      Machine &first = author.m[c.exchanges_first], &second = author.m[1 - c.exchanges_first];
      // A row the service merged on arrival reaches its sender at the sender's next refresh.
      for (Machine* x : {&first, &second, &first, &second}) x->exchange();

      const json server = author.on_service();
      const json* row = row_of(server, kind);
      ASSERT_NE(row, nullptr);
      if (c.same_field) {
        EXPECT_EQ((*row)[f[0]], c.second.value) << "the later value";
      } else {
        EXPECT_EQ((*row)[f[c.first.field]], c.first.value);
        EXPECT_EQ((*row)[f[c.second.field]], c.second.value);
      }
      author.expect_settled();

      // Told once, on one machine, which element and field; nothing told when no field met.
      std::vector<json> told;
      for (auto& m : author.m) told.insert(told.end(), m.field_conflicts.begin(), m.field_conflicts.end());
      if (c.same_field) {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0]["kind"], kind.array);
        EXPECT_EQ(told[0]["id"], kind.id);
        EXPECT_EQ(told[0]["name"], kind.name);
        EXPECT_EQ(told[0]["field"], f[0]);
      } else {
        EXPECT_TRUE(told.empty()) << json(told).dump();
      }
    }
  }
}

// A row changed on the service within the very second a machine exchanged it keeps that
// machine's time there: the machine fetches it all the same (its fields changed since), and a
// field the writer then changes on that machine, over what it now shows, is no field changed on
// both sides.
TEST(SyncThreePartyRows, ARowChangedOnTheServiceInTheSecondOfAnExchangeIsFetched) {
  struct Case {
    const char* name;
    bool then_edit;  // A then changes B's field, over the value it shows
  };
  const std::vector<Case> cases{{"fetched at A's next refresh", false},
                                {"A's change over it is A's alone", true}};
  const std::vector<std::pair<std::string, std::string>> fields{{"nickname", "role"}, {"description", "components"}};
  const auto all = kinds();
  for (size_t k = 0; k < all.size(); ++k) {
    const Kind& kind = all[k];
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.array) + ": " + c.name);
      testing::TestClock clock(1790000000);
      ServiceProcess service(json::object(), clock.now());
      auto tick = [&](int64_t seconds) {
        clock.advance(seconds);
        service.advance(seconds);
      };
      Author author(service, "second" + std::to_string(k) + "-" + std::to_string(&c - cases.data()), 2);
      ASSERT_TRUE(author.ready());
      author.share_book();
      tick(10);
      Machine &a = author.m[0], &b = author.m[1];
      // A changes one field offline and exchanges; in that same second B, online, changes another
      // over what the service then holds.
      kind.edit(a, false, *row_of(a.book("b1"), kind), fields[k].first, "d’Ombre");
      a.exchange();
      kind.edit(b, true, *row_of(author.on_service(), kind), fields[k].second, "la traîtresse");
      a.exchange();
      EXPECT_EQ((*row_of(a.book("b1"), kind))[fields[k].second], "la traîtresse") << "fetched";
      if (c.then_edit) {
        tick(10);
        kind.edit(a, false, *row_of(a.book("b1"), kind), fields[k].second, "la reine");
        for (Machine* x : {&a, &b, &a, &b}) x->exchange();
        EXPECT_EQ((*row_of(author.on_service(), kind))[fields[k].second], "la reine");
      } else {
        b.exchange();
      }
      EXPECT_EQ((*row_of(author.on_service(), kind))[fields[k].first], "d’Ombre");
      author.expect_settled();
      for (auto& m : author.m) EXPECT_TRUE(m.field_conflicts.empty()) << json(m.field_conflicts).dump();
    }
  }
}

// Whether machine `m` holds a base (what it last exchanged) of row `id` of `array`.
bool has_base(Machine& m, const char* array, const char* id_key, const std::string& id) {
  const json rows = {{array, json::array({{{id_key, id}}})}};
  return m.call("get_row_bases", {{"data", rows}}).contains(id);
}

// A row's base goes with the row: deleted here, by a deletion received from the other machine, or
// with its book; the rows deleted with it (a character's attributes) too.
TEST(SyncThreePartyRows, ADeletedRowsBaseGoesWithIt) {
  struct Row {
    const char* array;
    const char* id_key;
    const char* id;
  };
  const std::vector<Row> character{{"characters", "character_id", "b1-char1"},
                                   {"characterAttributes", "attr_id", "b1-attr1"},
                                   {"characterAttributes", "attr_id", "b1-attr2"}};
  struct Case {
    const char* name;
    std::function<void(Author&)> remove;  // deletes on machine 0, or reaches it
    std::vector<Row> gone, kept;
  };
  const json character_deletion = {{"characterId", "b1-char1"}, {"bookId", "b1"}, {"deletedAt", 0}};
  const std::vector<Case> cases{
      {"deleted here",
       [&](Author& a) { EXPECT_EQ(a.m[0].call("delete_character", {{"data", character_deletion}}), true); },
       character, {{"spells", "spell_id", "b1-sp1"}}},
      {"deleted on the other machine",
       [&](Author& a) {
         EXPECT_EQ(a.m[1].call("delete_character", {{"data", character_deletion}}), true);
         a.m[1].exchange();
         a.m[0].exchange();
       },
       character, {{"spells", "spell_id", "b1-sp1"}}},
      {"with its book",
       [&](Author& a) { EXPECT_EQ(a.m[0].call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", 0}}}}), true); },
       {character[0], character[1], {"spells", "spell_id", "b1-sp1"}}, {}},
  };
  ServiceProcess service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestClock clock(1790000000);
    Author author(service, "gone-" + std::to_string(&c - cases.data()), 2);
    ASSERT_TRUE(author.ready());
    author.share_book();
    for (const Row& r : c.gone) ASSERT_TRUE(has_base(author.m[0], r.array, r.id_key, r.id)) << r.id;
    clock.advance(10);
    c.remove(author);
    for (const Row& r : c.gone) EXPECT_FALSE(has_base(author.m[0], r.array, r.id_key, r.id)) << r.id;
    for (const Row& r : c.kept) EXPECT_TRUE(has_base(author.m[0], r.array, r.id_key, r.id)) << r.id;
  }
}

}  // namespace
}  // namespace pennox::test
