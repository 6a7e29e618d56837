// One author of the service and the author's machines, each a store driven as the front end's
// driver runs it (sync_machine.h), with what the three-party tests read of a whole book.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service/support/sync_machine.h"
#include "sync/book_sync/fixture.h"

namespace pennox::test::sync_driver {

inline json doc(const std::string& text) {
  return json{{"type", "doc"},
              {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}}}}};
}

inline std::string text_of(const json& content) { return content.is_null() ? "" : content.dump(); }

inline bool is_copy_of(const std::string& title, const std::string& original) {
  return title.rfind(original + " (copie en conflit, ", 0) == 0 ||
         title.rfind(original + " (conflicting copy, ", 0) == 0;
}

// Every machine holds the realistic book b1 once `share_book` ran.
struct Author {
  Author(ServiceProcess& service, const std::string& name, int machines)
      : service(service), token(service.sign_up(name + "@example.org")) {
    for (int i = 0; i < machines; ++i) {
      stores.push_back(std::make_unique<AuthorStore>(name));
      m.push_back(Machine{*stores.back(), service, token});
    }
  }
  bool ready() const { return service.running() && !token.empty(); }
  void share_book() {
    m[0].call("sync_save_book", {{"data", testing::realistic_book("b1")}});
    for (auto& x : m) x.exchange();
  }
  json on_service() { return service.get("book/sync/download?bookId=b1", token).json(); }
  // Every machine and the service hold the same rows; a further refresh moves nothing.
  void expect_settled() {
    const json server = comparable(on_service());
    for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(comparable(m[i].book("b1")), server) << "machine " << i;
    int before = 0, after = 0;
    for (auto& x : m) before += x.transfers;
    for (auto& x : m) x.exchange();
    for (auto& x : m) after += x.transfers;
    EXPECT_EQ(after, before) << "a further refresh moved rows";
  }

  ServiceProcess& service;
  std::string token;
  std::vector<std::unique_ptr<AuthorStore>> stores;
  std::vector<Machine> m;
};

}  // namespace pennox::test::sync_driver
