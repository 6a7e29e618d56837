/*
 * Keeps a Python process running Grammalecte and talks to it in JSON lines over two pipes. check()
 * and morph() build a request and hand it to exchange(), which starts the helper if needed, writes
 * the line and waits for one line back. A broken or silent helper is stopped and the request is
 * sent once more to a new one. The process id, both descriptors and the read buffer are guarded by
 * mutex_, and the methods ending in _locked expect their caller to hold it.
 */
#include "service/tools/grammalecte.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

extern char** environ;

namespace pennox::service::tools {

namespace {

// The helper: loads the checker once, then answers one request line with one answer line.
// Errors are reported by kind only, never with the text.
constexpr std::string_view kHelperScript = R"PY(
import sys, json
try:
    from grammalecte import grammar_checker
    oChecker = grammar_checker.GrammarChecker("fr")
    oSpell = oChecker.getSpellChecker()
except Exception as e:
    sys.stdout.buffer.write(json.dumps({"fatal": type(e).__name__}).encode() + b"\n")
    sys.stdout.buffer.flush()
    sys.exit(1)
out = sys.stdout.buffer
out.write(b'{"ready":true}\n')
out.flush()
for sLine in sys.stdin.buffer:
    try:
        dReq = json.loads(sLine)
        if dReq["cmd"] == "check":
            lRes = []
            for sPara in dReq["paragraphs"]:
                aGramm, aSpell = oChecker.getParagraphErrors(sPara)
                lRes.append({
                    "g": [[e["nStart"], e["nEnd"], e["sType"], e["sMessage"]] for e in aGramm],
                    "s": [[e["nStart"], e["nEnd"], e["sValue"]] for e in aSpell]})
            dAns = {"ok": lRes}
        elif dReq["cmd"] == "morph":
            dAns = {"ok": list(oSpell.getMorph(dReq["word"]))}
        else:
            dAns = {"error": "unknown command"}
    except Exception as e:
        dAns = {"error": type(e).__name__}
    out.write(json.dumps(dAns, ensure_ascii=False).encode("utf-8", "surrogatepass") + b"\n")
    out.flush()
)PY";

// Starting has a longer limit than answering, because the ready line comes only after the checker
// has been loaded.
constexpr int kStartTimeoutMs = 60000;
constexpr int kAnswerTimeoutMs = 30000;

AppError helper_error(std::string_view what) {
  return AppError::internal("Grammalecte helper: " + std::string(what));
}

}  // namespace

Grammalecte::Grammalecte(std::string python) : python_(std::move(python)) {}

Grammalecte::~Grammalecte() {
  std::lock_guard lock(mutex_);
  stop_locked();
}

int Grammalecte::pid() {
  std::lock_guard lock(mutex_);
  return pid_;
}

Status Grammalecte::start() {
  std::lock_guard lock(mutex_);
  // Tests only that a helper was started and not stopped since; one that died in the meantime is
  // noticed by the next exchange().
  if (pid_ > 0) return {};
  return spawn_locked();
}

// Call with mutex_ held and no helper recorded, since the pid and descriptors are overwritten. On
// failure nothing stays open and pid_ is not positive.
Status Grammalecte::spawn_locked() {
  // A helper that died leaves its pipe without a reader: the next write must fail with EPIPE and
  // restart it, not end the process that holds it.
  ::signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the helper. The copies that dup2 makes on
  // descriptors 0 and 1 do not carry the flag, so those survive.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return fail(helper_error("pipe failed"));
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return fail(helper_error("pipe failed"));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("PYTHON")) continue;  // the interpreter's own set-up only
    env_store.emplace_back(v);
  }
  env_store.emplace_back("PYTHONIOENCODING=utf-8");
  env_store.emplace_back("PYTHONDONTWRITEBYTECODE=1");
  // Filled only once env_store is complete: adding a string could move the others and leave these
  // pointers dangling.
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string script(kHelperScript);
  // "-s" keeps the user's own site-packages directory off the module path. The arguments are local
  // strings because argv needs writable char pointers.
  std::string flag_s = "-s", flag_c = "-c";
  char* argv[] = {python_.data(), flag_s.data(), flag_c.data(), script.data(), nullptr};

  pid_t pid = -1;
  int rc = posix_spawn(&pid, python_.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up the helper's ends. With out_pipe[1] still open here, a dead helper
  // would never show as end of file on the other end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return fail(helper_error("cannot start " + python_));
  }
  pid_ = pid;
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  pending_.clear();

  auto line = read_line_locked(kStartTimeoutMs);
  if (!line) {
    stop_locked();
    return fail(line.error());
  }
  // Parsing without exceptions turns bad input into a discarded value, which fails the is_object()
  // test like any other wrong first line.
  auto ready = nlohmann::json::parse(*line, nullptr, false);
  if (!ready.is_object() || !ready.value("ready", false)) {
    stop_locked();
    std::string why = ready.is_object() && ready.contains("fatal") && ready["fatal"].is_string()
                          ? ready["fatal"].get<std::string>()
                          : "no ready line";
    return fail(helper_error("not available (" + why + ")"));
  }
  return {};
}

// Can be called in any state, even twice, because the descriptors and pid_ go back to -1 and are
// tested before use.
void Grammalecte::stop_locked() {
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
  to_child_ = from_child_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    // Collects the exit status so that the killed helper does not remain as a zombie.
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  // Leftover bytes belong to the old helper and must not be read as an answer from the next one.
  pending_.clear();
}

Result<std::string> Grammalecte::read_line_locked(int timeout_ms) {
  // One deadline for the whole line, so interrupted waits and partial reads do not extend the
  // limit.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    // Looks in the buffer before waiting, because one read may bring more than a line: the part
    // after the line feed stays in pending_ for the next call.
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return fail(helper_error("no answer in time"));
    pollfd p{from_child_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    // A timeout goes round once more, and the deadline test above then reports it.
    if (r <= 0) continue;
    char buf[65536];
    ssize_t n = read(from_child_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the helper closed its output, normally because it ended.
    if (n <= 0) return fail(helper_error("ended"));
    pending_.append(buf, static_cast<size_t>(n));
  }
}

// Holds the lock from writing to reading, so two threads cannot receive each other's answers.
Result<nlohmann::json> Grammalecte::exchange(const std::string& line) {
  std::lock_guard lock(mutex_);
  // A helper that died is started again, once per exchange.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A helper that cannot be started ends the exchange at once with its own error, without a
    // second attempt.
    if (pid_ <= 0) TRY(spawn_locked());
    bool written = true;
    for (size_t off = 0; off < line.size();) {
      // A pipe may accept only part of a long request, so the loop goes on from off until the
      // whole line is written.
      ssize_t n = write(to_child_, line.data() + off, line.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        written = false;
        break;
      }
      off += static_cast<size_t>(n);
    }
    if (written) {
      auto answer = read_line_locked(kAnswerTimeoutMs);
      if (answer) {
        auto v = nlohmann::json::parse(*answer, nullptr, false);
        // From here on a full line has been read and the helper is still in step, so a bad or
        // failed answer is returned as an error without a restart.
        if (!v.is_object()) return fail(helper_error("unreadable answer"));
        if (v.contains("error")) return fail(helper_error("failed"));
        return v["ok"];
      }
    }
    // Also reached after a timeout. If the helper were kept, its late answer would be taken for
    // the reply to the next request.
    stop_locked();
  }
  return fail(helper_error("ended"));
}

Result<std::vector<Grammalecte::ParagraphErrors>> Grammalecte::check(
    const std::vector<std::string_view>& paragraphs) {
  nlohmann::json req{{"cmd", "check"}, {"paragraphs", nlohmann::json::array()}};
  for (auto p : paragraphs) req["paragraphs"].push_back(std::string(p));
  // dump() escapes line feeds inside strings, so the request stays on one line whatever the
  // paragraphs contain.
  auto ok = TRY(exchange(req.dump() + "\n"));
  // Results are matched to paragraphs by position alone, so a different count cannot be used.
  if (!ok.is_array() || ok.size() != paragraphs.size())
    return fail(helper_error("unexpected answer"));
  std::vector<ParagraphErrors> out;
  out.reserve(ok.size());
  // at() and get() throw on a missing field or a wrong type, which turns a malformed entry into an
  // error instead of a partial list.
  try {
    for (auto& p : ok) {
      auto& errs = out.emplace_back();
      for (auto& g : p.at("g"))
        errs.grammar.push_back({g.at(0).get<uint32_t>(), g.at(1).get<uint32_t>(),
                                g.at(2).get<std::string>(), g.at(3).get<std::string>()});
      for (auto& s : p.at("s"))
        errs.spelling.push_back(
            {s.at(0).get<uint32_t>(), s.at(1).get<uint32_t>(), s.at(2).get<std::string>()});
    }
  } catch (const nlohmann::json::exception&) {
    return fail(helper_error("unexpected answer"));
  }
  return out;
}

Result<std::vector<std::string>> Grammalecte::morph(std::string_view word) {
  nlohmann::json req{{"cmd", "morph"}, {"word", std::string(word)}};
  auto ok = TRY(exchange(req.dump() + "\n"));
  std::vector<std::string> out;
  // Unlike check(), an answer of another shape counts as no analyses, and entries that are not
  // strings are skipped.
  if (!ok.is_array()) return out;
  for (auto& m : ok)
    if (m.is_string()) out.push_back(m.get<std::string>());
  return out;
}

}  // namespace pennox::service::tools
