// Seeded random schedules of three machines of one author and one service: chapter versions and
// notes typed through the window's own commands, machines that go offline (no exchange) for a
// while, refreshes, chapter, note and book deletions, service restarts, backups and restores
// (the copy moved into place or written over the live files) each followed by a character's
// field set online (the last value set of each field must hold everywhere),
// a machine's back end killed (SIGKILL) in the middle of a refresh or a save and started again
// on its store, clocks minutes apart. After the machines settle, every copy holds the same rows,
// every text typed is still there (in place or in a copy) unless a machine that held it typed
// over it or deleted it, nothing deleted comes back, every copy made was told once (and nothing
// was told that made no copy), every copy holds only texts typed on a machine that had not seen
// another machine's text of that slot (or its deletion), and a further pass moves nothing.
// CI runs a few seeds; PENNOX_SYNC_RANDOM_SEEDS=N runs N of them (PENNOX_SYNC_RANDOM_FIRST the
// first) and prints the seeds that fail; PENNOX_SYNC_RANDOM_SERVICE_EVERY=8 makes backups and
// restores five times as frequent. A seed's schedule is the same from run to run: copies' ids are
// random, so a step picks among rows by the order the schedule first saw them, and the log names
// a copy by that order.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "service/support/author_store.h"
#include "service/support/three_party_author.h"
#include "support/test_clock.h"

namespace pennox::test {
namespace {

using namespace sync_driver;

int64_t env_int(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}

// A typed text is "«T{n}»" inside a document (or a note's content).
std::string marker(int n) { return "«T" + std::to_string(n) + "»"; }

// Every marker a whole book holds, in its chapter versions and its notes.
std::set<std::string> markers_in(const json& whole) {
  std::set<std::string> out;
  auto scan = [&](const std::string& s) {
    for (size_t at = s.find("«T"); at != std::string::npos; at = s.find("«T", at + 1)) {
      size_t end = s.find("»", at);
      if (end != std::string::npos) out.insert(s.substr(at, end + std::string("»").size() - at));
    }
  };
  for (const auto& v : whole.value("chapterContents", json::array())) scan(text_of(v["content"]));
  for (const auto& n : whole.value("notes", json::array()))
    if (n["content"].is_string()) scan(n["content"].get<std::string>());
  return out;
}

// The first marker a text holds ("" for a text none was typed in).
std::string marker_in(const std::string& text) {
  const size_t at = text.find("«T");
  const size_t end = at == std::string::npos ? at : text.find("»", at);
  return end == std::string::npos ? "" : text.substr(at, end + std::string("»").size() - at);
}

// The folder of a store's database file.
std::filesystem::path store_folder(const testing::TestStore& store) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(store.data_home()))
    if (e.path().extension() == ".db") return e.path().parent_path();
  return store.data_home();
}

// Runs `work` on a machine's back end in a process of its own (a fork of this one, holding the
// store open as this one does), killed with SIGKILL at the `n`-th write seen in its store's folder
// or let finish; then the back end starts again on that store and signs the author in, as the
// window does after a crash. Answers whether it was killed before it finished.
bool killed_at_write(Machine& x, const std::string& author, int n, const std::function<void()>& work) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  EXPECT_GE(inotify_add_watch(fd, store_folder(x.store).c_str(), IN_MODIFY | IN_CREATE), 0);
  int messages[2];
  EXPECT_EQ(::pipe(messages), 0);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    ::close(fd);
    ::close(messages[0]);
    ::close(messages[1]);
    return false;
  }
  if (child == 0) {
    ::close(messages[0]);
    x.told_fd = messages[1];
    // Whatever happens, this process ends here: it never runs the rest of the test (nor the
    // destructors that stop the service).
    try {
      work();
    } catch (...) {
    }
    _exit(0);
  }
  ::close(messages[1]);
  bool killed = false, done = false;
  int seen = 0, status = 0;
  pollfd p{fd, POLLIN, 0};
  alignas(inotify_event) char buf[16 * 1024];
  // Bounded: a back end that has neither written nor ended within a minute is killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!killed && !done) {
    if (::poll(&p, 1, 5) > 0)
      for (ssize_t got = ::read(fd, buf, sizeof buf), at = 0; got > 0 && at < got && !killed;) {
        at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(buf + at)->len);
        if (++seen >= n) killed = ::kill(child, SIGKILL) == 0;
      }
    if (!killed && waitpid(child, &status, WNOHANG) == child) done = true;
    if (!killed && !done && std::chrono::steady_clock::now() > deadline) killed = ::kill(child, SIGKILL) == 0;
  }
  if (!done) waitpid(child, &status, 0);
  ::close(fd);
  // What the machine told before it ended, as its window showed it.
  std::string told;
  char chunk[4096];
  for (ssize_t got; (got = ::read(messages[0], chunk, sizeof chunk)) > 0;) told.append(chunk, static_cast<size_t>(got));
  ::close(messages[0]);
  x.take_told(told);
  killed = killed && WIFSIGNALED(status);
  x.store.restart();
  sign_in_author(x.store, author, author + "@example.org");
  return killed;
}

// A copy's title: the original's with the copy's mark after it (of a copy's copy, the last).
std::optional<std::string> copied_from(const json& title) {
  if (!title.is_string()) return std::nullopt;
  const std::string t = title.get<std::string>();
  size_t at = std::string::npos;
  for (const char* mark : {" (copie en conflit, ", " (conflicting copy, "}) {
    size_t found = t.rfind(mark);
    if (found != std::string::npos && (at == std::string::npos || found > at)) at = found;
  }
  if (at == std::string::npos) return std::nullopt;
  return t.substr(0, at);
}

struct Schedule {
  ServiceProcess& service;
  testing::TestClock& clock;
  Author author;
  std::mt19937 rng;
  int typed = 0;
  // The texts that must still be somewhere after the settle.
  std::set<std::string> required;
  // Which machines are offline (they make no exchange).
  std::vector<bool> offline = std::vector<bool>(3, false);
  // The chapters, notes and books deleted: none comes back.
  std::set<std::string> deleted;
  // What the schedule did, told when a seed fails.
  std::vector<std::string> log;

  std::string name;
  // Every copy seen on a machine or the service, by id: its kind and what it was copied from
  // (a note's by kind alone: the driver names no note it tells of).
  std::map<std::string, std::pair<std::string, std::string>> copies;

  Schedule(ServiceProcess& s, testing::TestClock& c, const std::string& name, uint32_t seed)
      : service(s), clock(c), author(s, name, 3), rng(seed), name(name) {}

  // Each text typed (by its marker): the machine, its slot, and the text that machine held there
  // when it typed ("" for none typed yet): the texts that machine had seen of the slot.
  struct Typed {
    int machine;
    std::string slot, over;
  };
  std::map<std::string, Typed> typed_texts;
  // Each deletion: the machine, the slots it deleted (by the start of their names) and the text
  // it held in each.
  struct Deletion {
    int machine;
    std::string slots;
    std::map<std::string, std::string> held;
  };
  std::vector<Deletion> deletions;
  // What each copy held when first seen: the marker of each of its texts ("" for one none was
  // typed in); and where it was first seen.
  std::map<std::string, std::vector<std::string>> copied_texts;
  std::map<std::string, std::string> copy_seen_on;
  std::string looking_at;

  // Each row's place in the order the schedule first saw it, and its name in the log: the book's
  // own rows keep their ids, a copy is "copy{n}".
  std::map<std::string, size_t> seen_order;
  std::map<std::string, std::string> names;
  // Gives the rows of `whole` not seen before their places: by title and texts, not by their
  // random ids (the id breaks a tie only between rows alike in both).
  void order_rows(const json& whole, bool originals = false) {
    if (!whole.is_object()) return;
    std::map<std::string, std::string> texts;
    for (const auto& v : whole.value("chapterContents", json::array()))
      texts[v["chapter_id"].get<std::string>()] += std::to_string(v["version"].get<int>()) + "=" +
                                                  marker_in(text_of(v["content"])) + ";";
    std::vector<std::tuple<std::string, std::string, std::string>> fresh;
    for (const auto& c : whole.value("chapters", json::array())) {
      const std::string id = c["chapter_id"].get<std::string>();
      if (!seen_order.count(id)) fresh.emplace_back("c" + c.value("title", ""), texts[id], id);
    }
    for (const auto& n : whole.value("notes", json::array())) {
      const std::string id = n["note_id"].get<std::string>();
      if (!seen_order.count(id))
        fresh.emplace_back("n" + n.value("title", ""), n["content"].is_string() ? n["content"].get<std::string>() : "", id);
    }
    std::sort(fresh.begin(), fresh.end());
    for (const auto& [title, held, id] : fresh) {
      seen_order[id] = seen_order.size();
      names[id] = originals ? id : "copy" + std::to_string(names.size());
    }
  }
  std::string name_of(const std::string& id) const {
    auto it = names.find(id);
    return it == names.end() ? id : it->second;
  }
  // A slot as the log shows it.
  std::string shown(const std::string& slot) const {
    if (slot.starts_with("n:")) return "n:" + name_of(slot.substr(2));
    const size_t at = slot.rfind(':');
    if (!slot.starts_with("c:") || at < 2) return slot;
    return "c:" + name_of(slot.substr(2, at - 2)) + slot.substr(at);
  }
  void by_seen_order(std::vector<std::string>& ids) const {
    std::sort(ids.begin(), ids.end(), [&](const std::string& a, const std::string& b) {
      return seen_order.at(a) < seen_order.at(b);
    });
  }

  void typed_over(const std::string& text, int who, const std::string& slot, const std::string& over) {
    typed_texts[text] = {who, slot, marker_in(over)};
  }
  void deleting(int who, const std::map<std::string, std::string>& held, const std::string& prefix) {
    Deletion d{who, prefix, {}};
    for (const auto& [slot, text] : held)
      if (slot.starts_with(prefix)) d.held[slot] = marker_in(text);
    deletions.push_back(std::move(d));
  }
  // Whether `text` is `later` or one `later` was typed over (bounded by the texts typed).
  bool seen_in(const std::string& text, std::string later) const {
    for (size_t steps = 0; !later.empty() && steps <= typed_texts.size(); ++steps) {
      if (later == text) return true;
      auto it = typed_texts.find(later);
      if (it == typed_texts.end()) return false;
      later = it->second.over;
    }
    return false;
  }
  // A copy of `text` is made only where another machine typed a text of its slot without having
  // seen it, and it without having seen that one, or where a machine that had not seen it
  // deleted its slot.
  bool copy_justified(const std::string& text) const {
    auto it = typed_texts.find(text);
    if (it == typed_texts.end()) return false;
    const Typed& t = it->second;
    for (const auto& [other, o] : typed_texts)
      if (other != text && o.slot == t.slot && o.machine != t.machine && !seen_in(text, other) &&
          !seen_in(other, text))
        return true;
    for (const auto& d : deletions)
      if (d.machine != t.machine && t.slot.starts_with(d.slots) &&
          (!d.held.count(t.slot) || !seen_in(text, d.held.at(t.slot))))
        return true;
    return false;
  }

  void first_seen(const std::string& id, const std::vector<std::string>& texts) {
    if (copied_texts.count(id)) return;
    copied_texts[id] = texts;
    copy_seen_on[id] = looking_at;
  }
  // `in_copy`: the whole is a book copy, every chapter and note of it a copied text.
  void note_copies(const json& whole, bool in_copy = false) {
    if (!whole.is_object()) return;
    order_rows(whole);
    std::map<std::string, std::vector<std::string>> versions;
    for (const auto& v : whole.value("chapterContents", json::array()))
      versions[v["chapter_id"].get<std::string>()].push_back(marker_in(text_of(v["content"])));
    for (const auto& c : whole.value("chapters", json::array()))
      if (auto from = copied_from(c["title"]); from || in_copy) {
        const std::string id = c["chapter_id"].get<std::string>();
        if (from && !in_copy) copies[id] = {"chapter", *from};
        first_seen(id, versions[id]);
      }
    for (const auto& n : whole.value("notes", json::array()))
      if (bool copy = copied_from(n["title"]).has_value(); copy || in_copy) {
        const std::string id = n["note_id"].get<std::string>();
        if (copy && !in_copy) copies[id] = {"note", ""};
        first_seen(id, {n["content"].is_string() ? marker_in(n["content"].get<std::string>()) : ""});
      }
  }
  // What the machines told so far.
  size_t told_count(const Machine& x) const { return x.text_conflicts.size() + x.kept_copies.size(); }
  std::vector<size_t> told_before = std::vector<size_t>(3, 0);
  // Looks at every machine and the service, so that a copy later deleted is still counted; the
  // schedule's log says where each copy was first seen and what was told since the last look.
  void look() {
    auto known = copies;
    // Told in the order of their names: several copies seen at once come in their ids' order.
    auto seen = [&](const std::string& where) {
      std::map<std::string, std::string> fresh;
      for (const auto& [id, what] : copies)
        if (!known.count(id))
          fresh[name_of(id)] = "  (a copy of " + what.first + " «" + what.second + "» seen on " + where + ": " + name_of(id) + ")";
      for (auto& [name, line] : fresh) log.push_back(std::move(line));
      known = copies;
    };
    for (size_t i = 0; i < author.m.size(); ++i) {
      Machine& x = author.m[i];
      for (const auto& b : x.call("get_books"))
        if (auto from = copied_from(b["title"])) {
          const std::string id = b["bookId"].get<std::string>();
          copies[id] = {"book", *from};
          if (!names.count(id)) names[id] = "bookcopy" + std::to_string(names.size());
          if (!copied_texts.count(id)) {
            copied_texts[id] = {};
            looking_at = "the book copy " + name_of(id) + " on m" + std::to_string(i);
            note_copies(x.book(id), true);
          }
        }
      looking_at = "m" + std::to_string(i);
      if (holds_book(x)) note_copies(x.book("b1"));
      seen("m" + std::to_string(i));
      if (told_count(x) > told_before[i]) {
        std::string t;
        for (const auto* list : {&x.text_conflicts, &x.kept_copies})
          for (const auto& c : *list) t += " " + c.dump();
        log.push_back("  (m" + std::to_string(i) + " has told:" + t + ")");
        told_before[i] = told_count(x);
      }
    }
    auto there = service.get("book/sync/download?bookId=b1", author.token);
    looking_at = "the service";
    if (there.status == 200) note_copies(there.json());
    seen("the service");
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  bool holds_book(Machine& x) {
    for (const auto& b : x.call("get_books"))
      if (b["bookId"] == "b1") return true;
    return false;
  }
  // What machine x holds now: its texts of b1 by slot ("c:{chapter}:{version}", "n:{note}").
  std::map<std::string, std::string> slots(Machine& x) {
    std::map<std::string, std::string> out;
    const json whole = x.book("b1");
    order_rows(whole);
    for (const auto& v : whole["chapterContents"])
      out["c:" + v["chapter_id"].get<std::string>() + ":" + std::to_string(v["version"].get<int>())] = text_of(v["content"]);
    for (const auto& n : whole["notes"])
      out["n:" + n["note_id"].get<std::string>()] = n["content"].is_string() ? n["content"].get<std::string>() : "";
    return out;
  }
  // The texts a machine held that it now types over or deletes: they may go.
  void seen_go(const std::string& text) {
    for (auto it = required.begin(); it != required.end();)
      it = text.find(*it) != std::string::npos ? required.erase(it) : std::next(it);
  }

  void step() {
    const int who = pick(3);
    Machine& x = author.m[who];
    clock.advance(1 + pick(90));
    if (pick(service_every) == 0) return service_step();
    if (pick(25) == 0) return kill_step(who);
    const int action = pick(20);
    const std::string m = "m" + std::to_string(who) + " t" + std::to_string(clock.now() - 1790000000) + " ";
    if (action < 4) {
      if (!offline[who]) log.push_back(m + "exchange");
      if (!offline[who]) x.exchange();
      return;
    }
    if (action < 6) {
      offline[who] = !offline[who];
      log.push_back(m + (offline[who] ? "offline" : "online"));
      if (!offline[who]) x.exchange();
      return;
    }
    if (!holds_book(x)) return;
    if (!offline[who] && action < 9) return online_step(who);
    auto held = slots(x);
    std::vector<std::string> chapters, notes;
    for (const auto& [slot, text] : held) {
      if (slot.starts_with("c:")) {
        std::string id = slot.substr(2, slot.rfind(':') - 2);
        if (chapters.empty() || chapters.back() != id) chapters.push_back(id);
      } else {
        notes.push_back(slot.substr(2));
      }
    }
    by_seen_order(chapters);
    by_seen_order(notes);
    if (action < 13 && !chapters.empty()) {
      const std::string chapter = chapters[pick(static_cast<int>(chapters.size()))];
      const int version = 1 + pick(5);
      const std::string slot = "c:" + chapter + ":" + std::to_string(version);
      if (held.count(slot)) seen_go(held[slot]);
      const std::string text = marker(++typed);
      x.call("save_chapter_content", {{"data", {{"chapterId", chapter}, {"version", version},
                                                {"content", doc("Texte " + text)}, {"totalWordCount", 2}}}});
      required.insert(text);
      typed_over(text, who, slot, held[slot]);
      log.push_back(m + "saves " + shown(slot) + " " + text + " over " + held[slot]);
    } else if (action < 17 && !notes.empty()) {
      const std::string note = notes[pick(static_cast<int>(notes.size()))];
      seen_go(held["n:" + note]);
      const std::string text = marker(++typed);
      const json detail = x.call("get_note_detail", {{"data", {{"noteId", note}}}});
      x.call("update_note", {{"data", {{"noteId", note}, {"title", detail.value("title", "Note")},
                                       {"content", "Pistes " + text}, {"tags", json::array()}}}});
      required.insert(text);
      typed_over(text, who, "n:" + note, held["n:" + note]);
      log.push_back(m + "note " + name_of(note) + " " + text + " over " + held["n:" + note]);
    } else if (action < 18 && chapters.size() > 1) {
      const std::string chapter = chapters[pick(static_cast<int>(chapters.size()))];
      for (const auto& [slot, text] : held)
        if (slot.starts_with("c:" + chapter + ":")) seen_go(text);
      deleting(who, held, "c:" + chapter + ":");
      log.push_back(m + "deletes chapter " + name_of(chapter));
      deleted.insert(chapter);
      x.call("remove_chapter", {{"data", {{"chapterId", chapter}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
    } else if (action < 19 && !notes.empty()) {
      const std::string note = notes[pick(static_cast<int>(notes.size()))];
      seen_go(held["n:" + note]);
      deleting(who, held, "n:" + note);
      log.push_back(m + "deletes note " + name_of(note));
      deleted.insert(note);
      x.call("delete_note", {{"data", {{"noteId", note}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
    } else if (pick(4) == 0) {
      for (const auto& [slot, text] : held) seen_go(text);
      deleting(who, held, "");
      log.push_back(m + "deletes the book");
      deleted.insert("b1");
      x.call("delete_book", {{"data", {{"id", "b1"}, {"deletedAt", clock.now()}}}});
    }
  }

  // The chapters and notes machine x holds of b1, in the order the schedule first saw them.
  std::pair<std::vector<std::string>, std::vector<std::string>> rows_held(const std::map<std::string, std::string>& held) {
    std::vector<std::string> chapters, notes;
    for (const auto& [slot, text] : held) {
      if (slot.starts_with("c:")) {
        std::string id = slot.substr(2, slot.rfind(':') - 2);
        if (chapters.empty() || chapters.back() != id) chapters.push_back(id);
      } else {
        notes.push_back(slot.substr(2));
      }
    }
    by_seen_order(chapters);
    by_seen_order(notes);
    return {chapters, notes};
  }

  // What each machine's window read online of a slot and still shows (an editor left open): a
  // save typed there later is typed on that text, whatever the service holds by then.
  std::vector<std::map<std::string, json>> shown_online = std::vector<std::map<std::string, json>>(3);

  // Machine `who`'s window writes straight to the service, as online with a book kept on both
  // sides: a chapter version or a note opened, saved over the text it shows (read now, or read
  // earlier and left open), a chapter, a note or a character deleted or a character changed; each
  // with what it had seen, then mirrored here as the window's queue does.
  void online_step(int who) {
    Machine& x = author.m[who];
    const std::string m = "m" + std::to_string(who) + " t" + std::to_string(clock.now() - 1790000000) + " online ";
    auto held = slots(x);
    auto [chapters, notes] = rows_held(held);
    const int what = pick(12);
    if (what < 3 && !chapters.empty()) {
      const std::string chapter = chapters[pick(static_cast<int>(chapters.size()))];
      const int version = 1 + pick(5);
      const std::string slot = "c:" + chapter + ":" + std::to_string(version);
      shown_online[who][slot] = x.read_online(chapter, version);
      log.push_back(m + "opens " + shown(slot) + " showing " + marker_in(text_of_read(shown_online[who][slot])));
      return;
    }
    if (what < 7 && !chapters.empty()) {
      std::vector<std::string> open;
      for (const auto& [slot, read] : shown_online[who])
        if (slot.starts_with("c:") && held.count(slot)) open.push_back(slot);
      std::string slot;
      if (!open.empty() && pick(2) == 0) {
        slot = open[pick(static_cast<int>(open.size()))];
      } else {
        const std::string chapter = chapters[pick(static_cast<int>(chapters.size()))];
        slot = "c:" + chapter + ":" + std::to_string(1 + pick(5));
        shown_online[who][slot] = x.read_online(chapter, std::stoi(slot.substr(slot.rfind(':') + 1)));
      }
      const std::string chapter = slot.substr(2, slot.rfind(':') - 2);
      const int version = std::stoi(slot.substr(slot.rfind(':') + 1));
      const json read = shown_online[who][slot];
      const std::string text = marker(++typed);
      const json content = doc("Texte " + text);
      const bool saved = !x.save_online(chapter, version, content, read).is_null();
      log.push_back(m + "saves " + shown(slot) + " " + text + " on " + marker_in(text_of_read(read)) +
                    (saved ? "" : " (refused)"));
      if (!saved) return;
      // What it showed and what this machine held there may go: the service keeps any other.
      seen_go(text_of_read(read));
      if (held.count(slot)) seen_go(held[slot]);
      required.insert(text);
      typed_over(text, who, slot, text_of_read(read));
      shown_online[who][slot] = content.dump();
      return;
    }
    if (what < 9 && !notes.empty()) {
      const std::string note = notes[pick(static_cast<int>(notes.size()))];
      const json detail = x.attempt("GET", "note/detail?noteid=" + note);
      if (!detail.is_object()) return;
      const std::string over = detail.value("content", "");
      const std::string text = marker(++typed);
      const bool saved = !x.note_online(note, detail.value("title", ""), "Pistes " + text,
                                        json{{"title", detail.value("title", "")}, {"content", over}}).is_null();
      log.push_back(m + "note " + name_of(note) + " " + text + " on " + marker_in(over) + (saved ? "" : " (refused)"));
      if (!saved) return;
      seen_go(over);
      seen_go(held["n:" + note]);
      required.insert(text);
      typed_over(text, who, "n:" + note, over);
      return;
    }
    if (what < 10 && chapters.size() > 1) {
      const std::string chapter = chapters[pick(static_cast<int>(chapters.size()))];
      json body = {{"chapterId", chapter}, {"bookId", "b1"}, {"deletedAt", clock.now()}};
      if (x.delete_online("chapter/remove", body, {{"chapterId", chapter}}).is_null()) return;
      for (const auto& [slot, text] : held)
        if (slot.starts_with("c:" + chapter + ":")) seen_go(text);
      deleting(who, held, "c:" + chapter + ":");
      log.push_back(m + "deletes chapter " + name_of(chapter));
      deleted.insert(chapter);
      x.call("remove_chapter", {{"data", body}});
      return;
    }
    if (what < 11 && !notes.empty()) {
      const std::string note = notes[pick(static_cast<int>(notes.size()))];
      json body = {{"noteId", note}, {"bookId", "b1"}, {"deletedAt", clock.now()}};
      if (x.delete_online("note/delete", body, {{"noteId", note}}).is_null()) return;
      seen_go(held["n:" + note]);
      deleting(who, held, "n:" + note);
      log.push_back(m + "deletes note " + name_of(note));
      deleted.insert(note);
      x.call("delete_note", {{"data", body}});
      return;
    }
    character_online(who, m);
  }

  // A character of b1 changed online (read back here as the window does) or, rarely, deleted.
  void character_online(int who, const std::string& m) {
    Machine& x = author.m[who];
    const json list = x.attempt("GET", "character/list?bookid=b1");
    if (!list.is_object() || !list["characters"].is_array() || list["characters"].empty()) return;
    const json& c = list["characters"][pick(static_cast<int>(list["characters"].size()))];
    const std::string id = c.value("id", "");
    if (id.empty()) return;
    if (pick(6) == 0) {
      if (x.attempt("DELETE", "character/delete", {{"characterId", id}, {"deletedAt", clock.now()}}).is_null()) return;
      log.push_back(m + "deletes character " + id);
      x.call("delete_character", {{"data", {{"characterId", id}, {"bookId", "b1"}, {"deletedAt", clock.now()}}}});
      return;
    }
    const json whole = x.book("b1");
    const json* row = find(whole["characters"], json(id), "character_id");
    if (!row) return;
    json form = character_form(*row);
    const json read = form;
    form["role"] = "rôle " + std::to_string(++typed);
    // As the window saves a form: with the fields as it read them.
    if (x.attempt("POST", "character/update", {{"character", form}, {"base", read}}).is_null()) return;
    if (id == "b1-char1") fields_set["role"] = form["role"];
    log.push_back(m + "changes character " + id + " to " + form["role"].get<std::string>());
    const json back = x.attempt("POST", "book/sync/server-to-client", {{"bookToSync", naming("characters", id)}});
    if (back.is_object()) x.told(x.call("sync_book_to_client", {{"data", back}}));
  }

  static std::string text_of_read(const json& read) { return read.is_string() ? read.get<std::string>() : text_of(read); }

  // Machine `who`'s back end killed in the middle of a refresh (online) or of a save.
  void kill_step(int who) {
    Machine& x = author.m[who];
    const int at = 1 + pick(12);
    const std::string m = "m" + std::to_string(who) + " t" + std::to_string(clock.now() - 1790000000) + " ";
    if (!offline[who] && pick(2) == 0) {
      const bool killed = killed_at_write(x, name, at, [&] { x.exchange(); });
      log.push_back(m + (killed ? "killed mid-refresh at write " + std::to_string(at) : "refresh (not killed)"));
      return;
    }
    if (!holds_book(x)) return;
    auto held = slots(x);
    std::vector<std::string> chapter_slots;
    for (const auto& [slot, text] : held)
      if (slot.starts_with("c:")) chapter_slots.push_back(slot);
    if (chapter_slots.empty()) return;
    auto place = [&](const std::string& slot) {
      const size_t at = slot.rfind(':');
      return std::pair(seen_order.at(slot.substr(2, at - 2)), std::stoi(slot.substr(at + 1)));
    };
    std::sort(chapter_slots.begin(), chapter_slots.end(),
              [&](const std::string& a, const std::string& b) { return place(a) < place(b); });
    const std::string slot = chapter_slots[pick(static_cast<int>(chapter_slots.size()))];
    const std::string chapter = slot.substr(2, slot.rfind(':') - 2);
    const int version = std::stoi(slot.substr(slot.rfind(':') + 1));
    const std::string text = marker(++typed);
    const bool killed = killed_at_write(x, name, at, [&] {
      x.call("save_chapter_content", {{"data", {{"chapterId", chapter}, {"version", version},
                                                {"content", doc("Texte " + text)}, {"totalWordCount", 2}}}});
    });
    // A save the kill undid typed over nothing; one that holds must not be lost.
    const bool saved = slots(x)[slot].find(text) != std::string::npos;
    if (saved) {
      seen_go(held[slot]);
      required.insert(text);
      typed_over(text, who, slot, held[slot]);
    }
    log.push_back(m + "saves " + shown(slot) + " " + text + (killed ? " killed at write " + std::to_string(at) : "") +
                  (saved ? " (kept)" : " (undone)") + " over " + held[slot]);
  }

  // The service restarted, its data folder copied aside (a backup), or put back from that copy (a
  // restore: the folder moved into place as service/README.md's steps do it, or the copy written
  // over the live files, which keep their inodes); then a field set online.
  std::filesystem::path backup() const {
    return service.data_dir().parent_path() / (service.data_dir().filename().string() + ".backup");
  }
  void service_step() {
    const int what = pick(3);
    service.kill();
    if (what == 1) {
      back_up();
    } else if (what == 2 && backed_up) {
      put_back(pick(2) == 1);
    } else {
      log.push_back("service restarted");
    }
    ASSERT_TRUE(service.start());
    set_field_online();
  }
  // As the backup command takes it (the service's write marks stay behind).
  void back_up() {
    std::filesystem::remove_all(backup());
    std::filesystem::create_directories(backup());
    FolderCopy::copy_folder(service.data_dir(), backup());
    log.push_back("service backed up");
    backed_up = true;
  }
  void put_back(bool in_place) {
    namespace fs = std::filesystem;
    if (in_place) {
      FolderCopy::copy_over(backup(), service.data_dir());
    } else {
      for (const auto& e : fs::directory_iterator(service.data_dir()))
        if (e.path().filename() != "clock") fs::remove_all(e.path());
      FolderCopy::copy_folder(backup(), service.data_dir());
    }
    log.push_back(in_place ? "service restored (copied in place)" : "service restored");
    restored = true;
    ++(in_place ? restored_in_place : restored_moved);
  }
  bool backed_up = false;
  bool restored = false;
  int restored_in_place = 0, restored_moved = 0;
  // One step in this many restarts, backs up or restores the service (PENNOX_SYNC_RANDOM_SERVICE_
  // EVERY, for a sweep of restores).
  const int service_every = static_cast<int>(std::max<int64_t>(1, env_int("PENNOX_SYNC_RANDOM_SERVICE_EVERY", 40)));

  // A field of the character set online by a machine that is online (the service's request,
  // then its read-back): only here are fields typed, so the last value typed of each must be the
  // one every side holds once the machines settle, whatever restores came between. The form shows
  // the service's row, as the window online does, and saves its other fields as shown.
  std::map<std::string, json> fields_set;
  int fields_typed = 0;
  void set_field_online() {
    // A machine shows the book online only where it still holds it.
    std::vector<int> online;
    for (int i = 0; i < 3; ++i)
      if (!offline[i] && find(author.m[i].call("get_books"), "b1", "bookId")) online.push_back(i);
    if (online.empty() || deleted.count("b1")) return;
    const int who = online[pick(static_cast<int>(online.size()))];
    const std::string key = pick(2) == 0 ? "role" : "nickname";
    const std::string value = "F" + std::to_string(++fields_typed);
    Machine& x = author.m[who];
    // Rows are timed in whole seconds of the service's clock (this one runs on the real clock):
    // two saves of one row in one second on either side of a copy cannot be ordered after a
    // restore, so each save comes in a second of its own, as a writer's do.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The form shows what the service holds, as the window online reads it.
    const auto on_service = service.get("book/sync/download?bookId=b1", author.token);
    if (on_service.status != 200) return;
    const json characters = on_service.json().value("characters", json::array());
    const json* row = find(characters, "b1-char1", "character_id");
    if (!row) return;
    json form = character_form(*row);
    const json read = form;
    form[key] = value;
    x.request("POST", "character/update", {{"character", form}, {"base", read}});
    json rows = x.request("POST", "book/sync/server-to-client", {{"bookToSync", naming("characters", "b1-char1")}});
    x.told(x.call("sync_book_to_client", {{"data", rows}}));
    fields_set[key] = value;
    log.push_back("m" + std::to_string(who) + " sets the " + key + " online to " + value);
  }
  void check_fields_set() {
    std::vector<json> wholes{service.get("book/sync/download?bookId=b1", author.token).json()};
    for (auto& x : author.m) wholes.push_back(x.book("b1"));
    for (size_t i = 0; i < wholes.size(); ++i) {
      const json characters = wholes[i].value("characters", json::array());
      const json* row = find(characters, "b1-char1", "character_id");
      if (!row) continue;  // the book deleted
      for (const auto& [key, value] : fields_set)
        EXPECT_EQ(row->value(key, json()), value)
            << "the " << key << " last set online is lost " << (i == 0 ? "on the service" : "on machine " + std::to_string(i - 1));
    }
  }

  // Every machine online, three rounds of exchanges.
  void settle() {
    for (int round = 0; round < 3; ++round)
      for (size_t i = 0; i < author.m.size(); ++i) {
        log.push_back("m" + std::to_string(i) + " settles");
        author.m[i].exchange();
        look();
      }
  }
};

// Answers whether the schedule restored the service.
// Whether a check failed since the part count `from` of the running test.
bool failed_since(int from) {
  const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = from; i < result->total_part_count(); ++i)
    if (result->GetTestPartResult(i).failed()) return true;
  return false;
}
int parts_so_far() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

bool run_seed(uint32_t seed, ServiceProcess& service) {
  bool restored = false;
  const int from = parts_so_far();
  SCOPED_TRACE("seed " + std::to_string(seed));
  testing::TestClock clock(1790000000);
  Schedule s(service, clock, "random" + std::to_string(seed), seed);
  EXPECT_TRUE(s.author.ready());
  if (!s.author.ready()) return false;
  s.author.share_book();
  s.order_rows(s.author.m[0].book("b1"), true);
  const int steps = 30 + s.pick(31);
  for (int i = 0; i < steps; ++i) {
    const size_t logged = s.log.size();
    s.step();
    // Copies are made only by exchanges: looked for after each.
    for (size_t l = logged; l < s.log.size(); ++l)
      if (s.log[l].find("exchange") != std::string::npos || s.log[l].find("online") != std::string::npos ||
          s.log[l].find("refresh") != std::string::npos) {
        s.look();
        break;
      }
  }
  restored = s.restored;
  if (s.restored)
    std::cout << "seed " << seed << " restores: " << s.restored_moved << " moved into place, "
              << s.restored_in_place << " copied in place\n";
  s.settle();
  s.look();

  // The same books everywhere, with the same rows.
  std::set<std::string> ids;
  std::vector<std::set<std::string>> per_machine;
  for (auto& x : s.author.m) {
    std::set<std::string> here;
    for (const auto& b : x.call("get_books")) here.insert(b["bookId"].get<std::string>());
    per_machine.push_back(here);
  }
  for (size_t i = 1; i < per_machine.size(); ++i) EXPECT_EQ(per_machine[i], per_machine[0]) << "machine " << i;
  ids = per_machine[0];
  std::set<std::string> everywhere;
  for (const auto& id : ids) {
    const json server = service.get("book/sync/download?bookId=" + id, s.author.token).json();
    for (size_t i = 0; i < s.author.m.size(); ++i)
      EXPECT_EQ(comparable(s.author.m[i].book(id)), comparable(server)) << "book " << id << ", machine " << i;
    auto found = markers_in(server);
    everywhere.insert(found.begin(), found.end());
    EXPECT_FALSE(s.deleted.count(id)) << "the deleted book " << id << " came back";
    for (const auto& c : server.value("chapters", json::array()))
      EXPECT_FALSE(s.deleted.count(c["chapter_id"].get<std::string>())) << "a deleted chapter came back: " << c.dump();
    for (const auto& n : server.value("notes", json::array()))
      EXPECT_FALSE(s.deleted.count(n["note_id"].get<std::string>())) << "a deleted note came back: " << n.dump();
  }
  // No text lost that no machine holding it typed over or deleted.
  for (const auto& t : s.required) EXPECT_TRUE(everywhere.count(t)) << t << " was lost";
  s.check_fields_set();
  // Each copy told once, where it was made; nothing told that made no copy.
  std::multiset<std::pair<std::string, std::string>> made, told;
  for (const auto& [id, what] : s.copies) made.insert(what);
  for (auto& x : s.author.m)
    for (const auto* list : {&x.text_conflicts, &x.kept_copies})
      for (const auto& c : *list) {
        const std::string kind = c.value("kind", "");
        told.insert({kind, kind == "note" ? "" : c.value("name", "")});
      }
  if (made != told) {
    std::string m = "copies made:", t = "told:";
    for (const auto& [k, n] : made) m += " " + k + " «" + n + "»";
    for (const auto& [k, n] : told) t += " " + k + " «" + n + "»";
    ADD_FAILURE() << "the copies made are not the copies told\n" << m << "\n" << t;
  }
  // Every copy holds only texts another machine's text of its slot (or a deletion) had not seen.
  for (const auto& [id, texts] : s.copied_texts)
    for (const auto& t : texts)
      EXPECT_TRUE(!t.empty() && s.copy_justified(t))
          << "copy " << s.name_of(id) << " (" << id << ", first seen in " << s.copy_seen_on[id] << ") holds "
          << (t.empty() ? "a text none typed" : t) << ", which no machine's text of its slot nor a deletion left unseen";
  // PENNOX_SYNC_RANDOM_LOG=1 prints every seed's schedule (to compare two runs of one seed).
  if (failed_since(from) || env_int("PENNOX_SYNC_RANDOM_LOG", 0)) {
    std::string told = s.restored ? "(a restore in the schedule)\n" : "";
    for (const auto& l : s.log) told += l + "\n";
    if (failed_since(from)) ADD_FAILURE() << "schedule:\n" << told;
    else std::cout << "seed " << seed << " schedule:\n" << told;
  }
  // A further pass moves nothing.
  int before = 0, after = 0;
  for (auto& x : s.author.m) before += x.transfers;
  for (auto& x : s.author.m) x.exchange();
  for (auto& x : s.author.m) after += x.transfers;
  EXPECT_EQ(after, before) << "a further refresh moved rows";
  return restored;
}

TEST(SyncThreePartyRandom, SeededSchedulesConvergeAndLoseNoText) {
  ServiceProcess service;
  const int64_t first = env_int("PENNOX_SYNC_RANDOM_FIRST", 1);
  const int64_t seeds = env_int("PENNOX_SYNC_RANDOM_SEEDS", 3);
  std::vector<int64_t> failed;
  for (int64_t seed = first; seed < first + seeds; ++seed) {
    const int before = parts_so_far();
    const bool restored = run_seed(static_cast<uint32_t>(seed), service);
    if (failed_since(before)) failed.push_back(restored ? -seed : seed);
  }
  if (!failed.empty()) {
    std::string list;
    for (auto f : failed) list += " " + std::to_string(f < 0 ? -f : f) + (f < 0 ? " (restored)" : "");
    ADD_FAILURE() << failed.size() << " of " << seeds << " seeds failed:" << list;
  }
}

}  // namespace
}  // namespace pennox::test
