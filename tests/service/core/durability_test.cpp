// What the service answered 2xx for is on the disk: a power cut (the data folder rebuilt as the
// disk holds it after one, from each file's and each folder's last fsync), a crash at each write
// of a request in turn, and a failed fsync.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service/support/account_steps.h"
#include "service/support/powercut_image.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json register_form(const std::string& email, const std::string& password) {
  return {{"username", email.substr(0, email.find('@'))}, {"email", email}, {"password", password},
          {"retypePass", password}};
}

// A whole registration over HTTP, with the code from the outbox: 200 or the failing status.
int register_account(ServiceProcess& s, const std::string& email, const std::string& password) {
  auto pre = s.post("register/pre", register_form(email, password));
  if (pre.status != 200) return pre.status;
  auto mails = s.outbox();
  if (mails.empty()) return 0;
  return s.post("register/verify-code", {{"verifyCode", code_in(mails.back())}, {"email", email}}).status;
}

std::string login(const ServiceProcess& s, const std::string& email, const std::string& password) {
  auto a = s.post("login", {{"email", email}, {"password", password}});
  return a.status == 200 && a.json().is_string() ? a.json().get<std::string>() : "";
}

// A service whose data folder starts empty (its configuration alone), started under the shim.
struct CutService {
  CutService() {
    service.kill();
    for (const auto& e : fs::directory_iterator(service.data_dir())) {
      if (e.path().filename() != "service.json") fs::remove_all(e.path());
    }
    before = snapshot(service.data_dir());
  }
  ~CutService() { fs::remove_all(image); }
  bool start(const std::string& fail_fsync = "") {
    PowercutEnvironment env(service.data_dir(), image, {}, fail_fsync);
    return service.start();
  }
  // The operator's command under the shim as well.
  std::string account(const std::vector<std::string>& args, const std::string& input = "") {
    PowercutEnvironment env(service.data_dir(), image);
    return service.account(args, input);
  }
  // Cuts the power and starts `after` on the folder as the disk holds it.
  bool cut_into(ServiceProcess& after) {
    service.kill();
    after.kill();
    fs::path out = image.parent_path() / (image.filename().string() + "-rebuilt");
    rebuild_after_cut(service.data_dir(), before, image, out);
    for (const auto& e : fs::directory_iterator(after.data_dir())) fs::remove_all(e.path());
    fs::copy(out, after.data_dir(), fs::copy_options::recursive);
    fs::remove_all(out);
    return after.start();
  }

  ServiceProcess service;
  Baseline before;
  fs::path image = service.data_dir().parent_path() / (service.data_dir().filename().string() + "-image");
};

TEST(ServiceDurability, WhatWasAnswered200SurvivesAPowerCut) {
  CutService cut;
  ASSERT_TRUE(cut.start());
  ServiceProcess& s = cut.service;
  // Two registrations, a book, a sign-out, a password reset and an operator's enrolment, each
  // answered 200 (or done) before the cut.
  ASSERT_EQ(register_account(s, "ines@example.org", kPassword), 200);
  ASSERT_EQ(register_account(s, "jules@example.org", kPassword), 200);
  std::string kept = login(s, "ines@example.org", kPassword);
  std::string ended = login(s, "ines@example.org", kPassword);
  ASSERT_FALSE(kept.empty());
  auto book = s.post("book/add", {{"title", "Le Phare"}, {"subTitle", ""}, {"serie", 0}}, kept);
  ASSERT_EQ(book.status, 200) << book.body;
  ASSERT_EQ(s.post("logout", json::object(), ended).status, 200);
  ASSERT_EQ(s.post("user/email-check", {{"email", "jules@example.org"}}).status, 200);
  std::string code = code_in(s.outbox().back());
  auto reset = s.post("password/reset", {{"email", "jules@example.org"}, {"newPassword", "new password 2"}, {"code", code}});
  ASSERT_EQ(reset.json()["valid"], true) << reset.body;
  ASSERT_NE(cut.account({"create", "--email", "max@example.org", "--password-stdin"}, kPassword + "\n").find("id: "),
            std::string::npos);
  ASSERT_NE(cut.account({"enrol-2fa", "--email", "max@example.org"}).find("secret: "), std::string::npos);

  ServiceProcess after;
  ASSERT_TRUE(cut.cut_into(after));
  auto infos = after.get("user/infos", kept);
  EXPECT_EQ(infos.status, 200) << infos.body;
  auto books = after.get("books", kept);
  EXPECT_EQ(books.status, 200) << books.body;
  EXPECT_NE(books.body.find("Le Phare"), std::string::npos) << books.body;
  EXPECT_EQ(after.get("user/infos", ended).status, 401);
  auto second = after.post("login", {{"email", "max@example.org"}, {"password", kPassword}});
  EXPECT_EQ(second.json().value("requiresTwoFactor", false), true) << second.body;
  EXPECT_EQ(after.post("login", {{"email", "jules@example.org"}, {"password", kPassword}}).status, 401);
  std::string jules = login(after, "jules@example.org", "new password 2");
  EXPECT_FALSE(jules.empty());
  // Jules's key is there: the library opens.
  auto library = after.get("books", jules);
  EXPECT_EQ(library.status, 200) << library.body;
}


TEST(ServiceDurability, AFailedSyncOfAKeyFailsTheRegistration) {
  CutService cut;
  ASSERT_TRUE(cut.start("/keys/"));
  ServiceProcess& s = cut.service;
  int status = register_account(s, "kim@example.org", kPassword);
  EXPECT_GE(status, 500);
  EXPECT_EQ(s.post("login", {{"email", "kim@example.org"}, {"password", kPassword}}).status, 401);
}

TEST(ServiceDurability, TemporaryFilesOfACutWriteGoAtStart) {
  ServiceProcess s;
  std::string token = s.sign_up("lou@example.org");
  s.kill();
  std::vector<fs::path> stale = {s.data_dir() / "master.key.tmp-0a1b2c", s.data_dir() / "keys" / "x.key.tmp-3d4e5f",
                                 s.data_dir() / "outbox" / "1-ab.eml.tmp-6a7b8c"};
  fs::create_directories(s.data_dir() / "outbox");
  for (const auto& f : stale) std::ofstream(f) << "half";
  ASSERT_TRUE(s.start());
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_EQ(s.get("books", token).status, 200);
}

// The service kills itself at the n-th write (or rename, unlink, sync) of the reset, for each n
// in turn, until the reset ends before it. After each restart the new password and the sessions
// from before it never stand together.
TEST(ServiceDurability, APasswordResetCutAtAnyWriteLeavesNoSessionOfBefore) {
  ServiceProcess s;
  s.kill();
  fs::path kill_file = s.data_dir().parent_path() / (s.data_dir().filename().string() + "-kill");
  fs::path image = s.data_dir().parent_path() / (s.data_dir().filename().string() + "-unused");
  int cut = 0;
  for (int n = 1; n <= 200; ++n) {
    {
      PowercutEnvironment env(s.data_dir(), image, kill_file);
      ASSERT_TRUE(s.start());
    }
    std::string email = "reset" + std::to_string(n) + "@example.org";
    std::string before = s.sign_up(email);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(s.post("user/email-check", {{"email", email}}).status, 200);
    std::string code = code_in(s.outbox().back());
    std::ofstream(kill_file) << n;
    auto reset = s.post("password/reset", {{"email", email}, {"newPassword", "new password 2"}, {"code", code}});
    fs::remove(kill_file);
    if (reset.status != 0) {
      // Ended before its n-th write: whole.
      EXPECT_EQ(reset.json()["valid"], true) << reset.body;
      EXPECT_EQ(s.get("user/infos", before).status, 401);
      EXPECT_FALSE(login(s, email, "new password 2").empty());
      break;
    }
    ++cut;
    s.kill();
    ASSERT_TRUE(s.start());
    bool changed = !login(s, email, "new password 2").empty();
    bool old = !login(s, email, kPassword).empty();
    EXPECT_NE(changed, old) << "cut at write " << n;
    if (changed) EXPECT_EQ(s.get("user/infos", before).status, 401) << "cut at write " << n;
    s.kill();
  }
  EXPECT_GT(cut, 1);
  fs::remove_all(image);
}

}  // namespace
}  // namespace pennox::test
