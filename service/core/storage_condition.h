// What the service's own storage did to a request: a full disk, a read-only one, a failing or
// damaged store. These are the service's conditions, never the client's: the request's answer
// says so with a 5xx status instead of the route's 400 or generic 500 (answer_request), and the
// cause stays in the log.
#pragma once

#include <string_view>

namespace pennox::service::storage {

enum class Condition { None, Full, ReadOnly, Broken };

// Installs SQLite's error log so that every failure of a store is seen on the thread that met
// it. Called once, before SQLite opens anything.
void watch_sqlite_errors();

// Forgets what this thread saw: a request starts clean.
void begin_request();
// Records a condition met on this thread outside SQLite (a store gone from its path, a damaged one).
void note(Condition c);

// While one lives, what SQLite reports on this thread is not the request's: the service's own
// look at a store (its check when it opens) meets refusals it expects.
class Aside {
 public:
  Aside();
  ~Aside();
  Aside(const Aside&) = delete;
  Aside& operator=(const Aside&) = delete;

 private:
  Condition kept_;
};

// The condition behind a failed answer: a data or authors' folder on a read-only file system;
// else what this thread saw since begin_request; else a full disk, by the answer's own text
// ("database or disk is full") or a file system without a free block.
Condition behind_failure(std::string_view answer_text);

}  // namespace pennox::service::storage
