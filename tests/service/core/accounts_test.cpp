// The account endpoints through real HTTP on loopback: the service is started by each test.
#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "service/support/account_steps.h"
#include "service/support/fake_oauth_provider.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;

// Where the tests that move the service's clock start it: 2026-01-01 00:00:00 UTC.
constexpr int64_t kStart = 1767225600;

// Two help texts are read by two routes: the program's own through a shell pipe, and the account
// verbs through the process helper. The single quotes around the path keep it one shell word even
// when it holds spaces.
TEST(ServiceProgram, HelpListsOptionsAndVerbs) {
  std::string cmd = "'" + service_program().string() + "' --help";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  // The read is not null-terminated, so exactly the n bytes returned are appended; zero, at end of
  // output, ends the loop.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  for (const char* o : {"--listen", "--data", "--config", "--tls-cert", "--tls-key", "account"}) {
    EXPECT_NE(out.find(o), std::string::npos) << o;
  }
  ServiceProcess s;
  std::string verbs = s.account({"--help"});
  for (const char* v : {"create", "enrol-2fa", "set", "revoke"}) {
    EXPECT_NE(verbs.find(v), std::string::npos) << v;
  }
}

// The certificate is made on the spot with the openssl command line, so the test needs that tool
// on the PATH. The process id in the directory name keeps runs at the same time from writing over
// one another's key.
TEST(ServiceProgram, ServesHttpsWithTheOperatorsCertificate) {
  auto dir = std::filesystem::temp_directory_path() / ("pennox-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                    (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() +
                    "' >/dev/null 2>&1";
  // The tool's output is thrown away, so its exit status is the one sign of failure. It stops the
  // test here, since the service is then pointed at both files.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ServiceProcess s(json{{"tlsCert", (dir / "cert.pem").string()}, {"tlsKey", (dir / "key.pem").string()}});
  // The scheme is asserted before the first request, so the sign-up and the read below are known
  // to go over TLS.
  ASSERT_TRUE(s.base_url().starts_with("https://127.0.0.1:")) << s.base_url();
  std::string token = s.sign_up("tls@example.org");
  EXPECT_EQ(s.get("user/infos", token).json()["email"], "tls@example.org");
  std::filesystem::remove_all(dir);
}

TEST(ServiceSignIn, PasswordSignInAnswersTheTokenAndRefusesAlike) {
  ServiceProcess s;
  ASSERT_TRUE(s.running());
  std::string token = s.sign_up("ann@example.org");
  ASSERT_EQ(token.size(), 64u);
  // An e-mail is matched whatever its case; the token opens the author's record.
  auto again = s.post("login?lang=fr&plateforme=linux", {{"email", " ANN@Example.org"}, {"password", kPassword}});
  // The address was sent with a leading space and two capital letters, so a 200 shows it is
  // trimmed as well as matched without regard to case.
  EXPECT_EQ(again.status, 200);
  EXPECT_NE(again.content_type.find("application/json"), std::string::npos);
  EXPECT_TRUE(again.json().is_string());
  // A second sign-in gives a new token instead of handing out the first one again.
  EXPECT_NE(again.json().get<std::string>(), token);

  const std::string fr = "Adresse e-mail ou mot de passe incorrect.";
  const std::string en = "Incorrect email address or password.";
  // The first two cases must share status and text: a wrong password and an unknown address may
  // not be told apart. The last two show that a missing field and a field of the wrong type (the
  // number 3 as e-mail) both count as not filled in, which is a 400 and not a 401.
  struct Case {
    json body;
    int status;
    std::string fr, en;
  } cases[] = {
      {{{"email", "ann@example.org"}, {"password", "wrong password"}}, 401, fr, en},
      {{{"email", "nobody@example.org"}, {"password", kPassword}}, 401, fr, en},
      {{{"email", "ann@example.org"}}, 400, "Tous les champs sont requis.", "All fields are required."},
      {{{"email", 3}, {"password", kPassword}}, 400, "Tous les champs sont requis.", "All fields are required."},
  };
  for (const auto& c : cases) expect_failure(s, "POST", "login", c.body, "", c.status, c.fr, c.en);
  // The raw request call is used because post takes a JSON value, which could not carry a body
  // that fails to parse.
  auto garbage = s.request("POST", "login", "{not json", "", "application/json");
  EXPECT_EQ(garbage.status, 400);
  // No lang parameter was sent, so the French text also shows which language is the default.
  EXPECT_EQ(garbage.message(), "Requête invalide.");
}

TEST(ServiceSignIn, BearerRulesAndTheAuthorsRecord) {
  ServiceProcess s;
  std::string token = s.sign_up("bea@example.org");
  // The operator's command changes the record while the service is running. Values are handed over
  // as text, yet writingLevel and publishedBooks must come back as JSON numbers: comparing the
  // string "2" with 2 below would fail.
  s.account({"set", "--email", "bea@example.org", "--field", "writingLevel", "--value", "2"});
  s.account({"set", "--email", "bea@example.org", "--field", "writingLang", "--value", "fr"});
  s.account({"set", "--email", "bea@example.org", "--field", "publishedBooks", "--value", "3"});
  auto me = s.get("user/infos?lang=en&plateforme=linux", token);
  ASSERT_EQ(me.status, 200) << me.body;
  json u = me.json();
  EXPECT_EQ(u["email"], "bea@example.org");
  EXPECT_EQ(u["username"], "bea");
  EXPECT_EQ(u["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(u["writingLevel"], 2);
  EXPECT_EQ(u["writingLang"], "fr");
  EXPECT_EQ(u["publishedBooks"], 3);
  // An author who has seen no tour gets an empty array, not null or a missing field.
  EXPECT_EQ(u["guideTour"], json::array());
  EXPECT_EQ(u["twoFactorEnabled"], false);

  const std::string fr = "Session invalide ou expirée. Veuillez vous reconnecter.";
  const std::string en = "Invalid or expired session. Please sign in again.";
  // Four ways to be wrong: no token, one of the right length that was not issued, the real one cut
  // to 63 characters and the real one stretched to 65. The last two show that the whole token must
  // match, not a part of it.
  for (const std::string& bad : {std::string(), std::string(64, 'a'), token.substr(1), token + "0"}) {
    for (const char* path : {"user/infos", "user/terms/accepted", "user/terms/version"}) {
      expect_failure(s, "GET", path, json(), bad, 401, fr, en);
    }
    // Subject and message are both filled in, so the refusal can come from the token alone and not
    // from the form check.
    expect_failure(s, "POST", "feedback", {{"subject", "s"}, {"message", "m"}}, bad, 401, fr, en);
  }
  // An unknown path is refused in the request's language.
  expect_failure(s, "GET", "no/such/path", json(), token, 404, "Ressource introuvable.", "Not found.");

  // Revoked by the operator: the token no longer opens anything.
  s.account({"revoke", "--email", "bea@example.org"});
  // This is the same token that opened the record at the start of the test.
  EXPECT_EQ(s.get("user/infos", token).status, 401);
}

// Follows the two-step sign-in: the password gives a pending token, and that token with a code
// gives an access token. The service's clock is set to kStart and is not advanced here, so a code
// computed from s.now() stays current through the whole test.
TEST(ServiceSignIn, PendingTokenOpensOnlyTheTwoFactorStep) {
  ServiceProcess s(json::object(), kStart);
  s.sign_up("cy@example.org");
  Enrolment e = enrol(s, "cy@example.org");
  ASSERT_FALSE(e.secret.empty());
  ASSERT_EQ(e.recovery.size(), 10u);

  // Signs in afresh and returns a new pending token, needed because a successful second step
  // spends the one it used. The checks are EXPECT because gtest's ASSERT cannot be used in a
  // function that returns a value.
  auto pending_token = [&] {
    auto a = s.post("login", {{"email", "cy@example.org"}, {"password", kPassword}});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json()["requiresTwoFactor"], true);
    return a.json()["pendingToken"].get<std::string>();
  };
  std::string pending = pending_token();
  // The pending token is refused for a read and, on the next line, for a write.
  EXPECT_EQ(s.get("user/infos", pending).status, 401);
  EXPECT_EQ(s.post("user/terms/accept", {{"version", "1"}}, pending).status, 401);
  // The two-factor step needs the pending token; an access token or none is refused.
  int64_t now = s.now();
  // The code sent here is right, so what is refused is the missing token, and the text is the one
  // for a bad session.
  expect_failure(s, "POST", "twofactor/validate", {{"token", totp_code(e.secret, now)}}, "", 401,
                 "Session invalide ou expirée. Veuillez vous reconnecter.",
                 "Invalid or expired session. Please sign in again.");
  // Same status as a bad session but another text, so a client can tell a mistyped code from a
  // lost sign-in. The wrong code does not use up the pending token: it succeeds with the right
  // code just below.
  expect_failure(s, "POST", "twofactor/validate", {{"token", "000000"}}, pending, 401,
                 "Code de vérification invalide.", "Invalid verification code.");
  // The clock has not moved, so this is the same code as in the refused request without a token.
  // That it is accepted now shows the refusal did not spend it.
  std::string code = totp_code(e.secret, s.now());
  auto ok = s.post("twofactor/validate", {{"token", code}}, pending);
  ASSERT_EQ(ok.status, 200) << ok.body;
  std::string access = ok.json().get<std::string>();
  EXPECT_EQ(s.get("user/infos", access).json()["twoFactorEnabled"], true);
  // The pending token is spent, and the same code is good once.
  EXPECT_EQ(s.post("twofactor/validate", {{"token", code}}, pending).status, 401);
  std::string pending2 = pending_token();
  // A fresh pending token with the used code: the token is good, so the refusal comes from the
  // replay of the code. The line after it shows that a live access token does not open this step
  // either.
  EXPECT_EQ(s.post("twofactor/validate", {{"token", code}}, pending2).status, 401);
  EXPECT_EQ(s.post("twofactor/validate", {{"token", code}}, access).status, 401);

  // A recovery code, typed in lower case, works once.
  std::string lower = e.recovery[0];
  // The cast to unsigned char is needed because std::tolower has undefined behaviour for negative
  // values, which a plain char may hold.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string pending3 = pending_token();
  auto rec = s.post("twofactor/recovery-codes/validate", {{"code", lower}}, pending3);
  ASSERT_EQ(rec.status, 200) << rec.body;
  EXPECT_EQ(s.get("user/infos", rec.json().get<std::string>()).status, 200);
  std::string pending4 = pending_token();
  // The code is now sent in its original spelling with a fresh pending token. It was spent in
  // lower case above, so both spellings must count as one code.
  expect_failure(s, "POST", "twofactor/recovery-codes/validate", {{"code", e.recovery[0]}}, pending4,
                 401, "Code de récupération invalide.", "Invalid recovery code.");
}

// Two counters run side by side, one for the account and one for the client's address, with limits
// 3 and 5 over a window of 900 seconds. The order of the attempts matters, since the failures on
// dan count towards both.
TEST(ServiceSignIn, RepeatedFailuresLockTheAccountAndTheAddressUntilTheyAgeOut) {
  ServiceProcess s(json{{"maxFailuresPerAccount", 3}, {"maxFailuresPerAddress", 5},
                        {"failureWindowSeconds", 900}},
                   kStart);
  s.sign_up("dan@example.org");
  // The three failures that reach the limit are still answered 401; the lock shows from the next
  // attempt on.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.post("login", {{"email", "dan@example.org"}, {"password", "nope nope"}}).status, 401);
  }
  // Locked: even the right password is refused, in both languages.
  expect_failure(s, "POST", "login", {{"email", "dan@example.org"}, {"password", kPassword}}, "", 429,
                 "Trop de tentatives. Réessayez plus tard.", "Too many attempts. Please try again later.");
  // Two more failures on other accounts lock the address for every account.
  s.sign_up("eve@example.org");
  // The address stands at 3 failures from dan, and these two bring it to 5. Both must still get
  // 401, so the attempt refused with 429 above was not counted: otherwise the limit would be met
  // before x2. Neither address has an account, yet their failures count.
  for (const char* who : {"x1@example.org", "x2@example.org"}) {
    EXPECT_EQ(s.post("login", {{"email", who}, {"password", "nope nope"}}).status, 401);
  }
  // Eve has no failure of her own and the password is right, so this 429 comes from the address.
  EXPECT_EQ(s.post("login", {{"email", "eve@example.org"}, {"password", kPassword}}).status, 429);
  // The locks hold for the window and lift once the failures have aged out of it.
  s.advance(899);
  // 899 seconds is still inside the window of 900.
  EXPECT_EQ(s.post("login", {{"email", "eve@example.org"}, {"password", kPassword}}).status, 429);
  // The total is now 901 seconds, just past the window. The attempt refused at 899 must not have
  // prolonged the lock, or the two sign-ins below would fail.
  s.advance(2);
  EXPECT_EQ(s.post("login", {{"email", "dan@example.org"}, {"password", kPassword}}).status, 200);
  EXPECT_EQ(s.post("login", {{"email", "eve@example.org"}, {"password", kPassword}}).status, 200);
}

// Everything is issued at kStart and then checked along one timeline: 299 and 300 seconds for
// pending tokens, 599 and 600 for the access token, 899 and 900 for the mailed codes. Tokens and
// codes must therefore all be made before the first advance.
TEST(ServiceSignIn, TokensAndCodesExpire) {
  // The service's clock stands still while the set-up hashes passwords, however slow that is.
  ServiceProcess s(json{{"tokenSeconds", 600}, {"pendingSeconds", 300}, {"codeSeconds", 900}}, kStart);
  s.sign_up("fay@example.org");
  Enrolment e = enrol(s, "fay@example.org");
  // Enrolment ends the account's sessions: the access token is another account's.
  std::string token = s.sign_up("fay-access@example.org");
  auto pending = [&] {
    return s.post("login", {{"email", "fay@example.org"}, {"password", kPassword}})
        .json()["pendingToken"]
        .get<std::string>();
  };
  // Two are needed because a successful validation spends its token: one is used at the last good
  // second, the other at the first bad one.
  std::string early = pending(), late = pending();
  // Two registrations for the same reason, as a verified code is spent: gus tries his in time, ida
  // hers one second late.
  for (const char* who : {"gus", "ida"}) {
    ASSERT_EQ(s.post("register/pre", {{"username", who}, {"email", std::string(who) + "@example.org"},
                                      {"password", kPassword}, {"retypePass", kPassword}}).status, 200);
  }
  auto mails = s.outbox();
  // Stops the test on another count, since both mails are read by index below, in the order of the
  // registrations.
  ASSERT_EQ(mails.size(), 2u);
  auto verify = [&](const std::string& who, const std::string& mail) {
    return s.post("register/verify-code", {{"verifyCode", code_in(mail)}, {"email", who + "@example.org"}})
        .status;
  };
  auto validate = [&](const std::string& pending_token) {
    // The code is computed for the service's time at the moment of the call, so after an advance
    // it is still current and a refusal can be put down to the pending token's age.
    return s.post("twofactor/validate", {{"token", totp_code(e.secret, s.now())}}, pending_token).status;
  };

  // Each lifetime holds to its last second and ends on the next.
  s.advance(299);
  EXPECT_EQ(validate(early), 200);
  // Second 300: the lifetime is over at exactly its length, not one second after it.
  s.advance(1);
  EXPECT_EQ(validate(late), 401);
  // 300 + 299 = 599, the last good second of the access token's 600.
  s.advance(299);
  EXPECT_EQ(s.get("user/infos", token).status, 200);
  // Second 600. The read one second earlier did not extend the token, whose life counts from its
  // issue.
  s.advance(1);
  EXPECT_EQ(s.get("user/infos", token).status, 401);
  // 600 + 299 = 899, the last good second of the mailed codes' 900.
  s.advance(299);
  EXPECT_EQ(verify("gus", mails[0]), 200);
  s.advance(1);
  // At 900 the code is too old. The status is 400, the same as for a wrong code, and not the 401
  // of an expired token.
  EXPECT_EQ(verify("ida", mails[1]), 400);
}

// Tokens and accounts are answered from memory once looked up; each change to what they prove,
// made by the service or by the operator's command, shows on the very next request.
TEST(ServiceSignIn, EveryChangeShowsOnTheNextRequest) {
  ServiceProcess s(json{{"tokenSeconds", 600}}, kStart);
  // One change and what the next read must show. Cases that expect 401 have no check, as there is
  // no record to look at.
  struct Case {
    const char* name;
    std::function<void(const std::string& email, const std::string& token)> change;
    int status;                              // of the next user/infos
    std::function<void(const json&)> check;  // of its body, when 200
  };
  const std::vector<Case> cases = {
      {"revoked by the operator",
       [&](const std::string& email, const std::string&) { s.account({"revoke", "--email", email}); },
       401, nullptr},
      {"password reset",
       [&](const std::string& email, const std::string&) {
         // A reset needs a code sent by mail first. The outbox keeps growing, so the newest mail
         // is taken from its end. A failed ASSERT in this lambda returns from the lambda and not
         // from the test.
         ASSERT_EQ(s.post("user/email-check", {{"email", email}}).status, 200);
         auto r = s.post("password/reset", {{"email", email}, {"newPassword", "new password 2"},
                                            {"code", code_in(s.outbox().back())}});
         ASSERT_EQ(r.json()["valid"], true) << r.body;
       },
       401, nullptr},
      {"second factor turned on",
       [&](const std::string& email, const std::string&) { enrol(s, email); },
       401, nullptr},
      {"a field set by the operator",
       [&](const std::string& email, const std::string&) {
         s.account({"set", "--email", email, "--field", "username", "--value", "renamed"});
       },
       200, [](const json& u) { EXPECT_EQ(u["username"], "renamed"); }},
      {"terms accepted",
       [&](const std::string&, const std::string& token) {
         // Version "1" is accepted although the test configures none, so it is the version in
         // force by default.
         ASSERT_EQ(s.post("user/terms/accept", {{"version", "1"}}, token).status, 200);
       },
       200, [](const json& u) { EXPECT_EQ(u["termsAccepted"], true); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new account for each case, so that a revoked session or a second factor left by one cannot
    // affect the next.
    std::string email = "case" + std::to_string(n++) + "@example.org";
    std::string token = s.sign_up(email);
    // The token is read twice before the change so that the service has it in memory. Without
    // this, the read after the change could be a first look-up and would say nothing about stale
    // answers.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(s.get("user/infos", token).status, 200);
    c.change(email, token);
    auto next = s.get("user/infos", token);
    EXPECT_EQ(next.status, c.status) << next.body;
    // Calling an empty std::function throws, so its presence is tested first, and a body that is
    // not the record is left alone.
    if (c.check && next.status == 200) c.check(next.json());
  }
  // A token read at its last second is refused at the next one.
  std::string token = s.sign_up("late@example.org");
  s.advance(599);
  // These reads put the token in memory at 599 of its 600 seconds, so the refusal that follows
  // shows the expiry is checked for remembered tokens too.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(s.get("user/infos", token).status, 200);
  s.advance(1);
  EXPECT_EQ(s.get("user/infos", token).status, 401);
}

// Walks the whole registration: the form, the mail, a wrong code, the right one, the same one
// again, then the first sign-in and the files it leaves in the data directory. A second
// registration of the same address closes the test.
TEST(ServiceRegistration, CodeFromTheOutboxCreatesTheAccountOnce) {
  ServiceProcess s;
  // The address is given with a capital H; the mail header and the later requests use it in lower
  // case.
  json form = {{"username", "hal"}, {"email", "Hal@Example.org"}, {"password", kPassword},
               {"retypePass", kPassword}};
  auto pre = s.post("register/pre?lang=en", form);
  ASSERT_EQ(pre.status, 200) << pre.body;
  EXPECT_EQ(pre.json(), true);
  auto mails = s.outbox();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("To: hal@example.org\r\n"), std::string::npos);
  EXPECT_NE(mails[0].find("Subject: Your Ostrane Pennox verification code\r\n"), std::string::npos);
  EXPECT_NE(mails[0].find("Date: "), std::string::npos);
  EXPECT_NE(mails[0].find("Message-ID: <"), std::string::npos);
  std::string code = code_in(mails[0]);
  ASSERT_EQ(code.size(), 6u);
  // The mail must not repeat the password chosen in the form.
  EXPECT_EQ(mails[0].find(kPassword), std::string::npos);

  // Picks a code sure to differ from the real one, even when the real one happens to be 000000.
  std::string wrong = code == "000000" ? "111111" : "000000";
  expect_failure(s, "POST", "register/verify-code", {{"verifyCode", wrong}, {"email", "hal@example.org"}},
                 "", 400, "Le code de vérification est incorrect ou a expiré.",
                 "The verification code is incorrect or has expired.");
  // The right code still works after the wrong try above, so one mistake does not spend it.
  auto ok = s.post("register/verify-code", {{"verifyCode", code}, {"email", "hal@example.org"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json(), true);
  EXPECT_EQ(s.post("register/verify-code", {{"verifyCode", code}, {"email", "hal@example.org"}}).status, 400);
  // Signing in with the form's password shows that it was kept from the first step to the second,
  // which sends just the code and the address.
  auto login = s.post("login", {{"email", "hal@example.org"}, {"password", kPassword}});
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(s.get("user/infos", login.json().get<std::string>()).json()["username"], "hal");
  // The author's key is kept wrapped: the key file does not hold the key material.
  std::string id = s.get("user/infos", login.json().get<std::string>()).json()["id"];
  // The key file is named after the author's id, which is why the id is read from the record
  // first.
  std::ifstream key_file(s.data_dir() / "keys" / (id + ".key"));
  std::string wrapped((std::istreambuf_iterator<char>(key_file)), {});
  EXPECT_TRUE(wrapped.starts_with("v1:"));
  struct stat st{};
  ASSERT_EQ(stat((s.data_dir() / "master.key").c_str(), &st), 0);
  // The mask 0777 drops the file type bits from st_mode and leaves the permissions: read and write
  // for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // Registering an address that has an account answers alike and tells its owner by mail.
  auto twice = s.post("register/pre", form);
  EXPECT_EQ(twice.status, 200);
  EXPECT_EQ(s.outbox().size(), 2u);
  // The second mail holds no code, so it cannot be used to go on with the registration.
  EXPECT_EQ(code_in(s.outbox().back()), "");
}

TEST(ServiceRegistration, FormIsCheckedInBothLanguages) {
  ServiceProcess s;
  auto form = [](std::string user, std::string email, std::string pass, std::string retype) {
    return json{{"username", user}, {"email", email}, {"password", pass}, {"retypePass", retype}};
  };
  // Each body breaks a single rule, so the text returned shows which check refused it. For
  // example, "ab" has 2 characters and the row of x has 51, one outside each end of 3 to 50;
  // "short" is repeated correctly, so its length is what fails.
  struct Case {
    json body;
    std::string fr, en;
  } cases[] = {
      {form("", "a@b.org", kPassword, kPassword), "Tous les champs sont requis.", "All fields are required."},
      {form("ab", "a@b.org", kPassword, kPassword), "Le nom d'utilisateur doit contenir entre 3 et 50 caractères.",
       "Username must be between 3 and 50 characters."},
      {form(std::string(51, 'x'), "a@b.org", kPassword, kPassword),
       "Le nom d'utilisateur doit contenir entre 3 et 50 caractères.", "Username must be between 3 and 50 characters."},
      {form("abc", "a@borg", kPassword, kPassword), "Le format de l'adresse e-mail est invalide.",
       "The email address format is invalid."},
      {form("abc", "a@b.org", kPassword, kPassword + "x"), "Les mots de passe ne correspondent pas.",
       "Passwords do not match."},
      {form("abc", "a@b.org", "short", "short"), "Le mot de passe doit contenir entre 8 et 256 caractères.",
       "Password must be between 8 and 256 characters."},
  };
  for (const auto& c : cases) expect_failure(s, "POST", "register/pre", c.body, "", 400, c.fr, c.en);
  // Forms that are refused must not send a mail.
  EXPECT_TRUE(s.outbox().empty());
  // The limits themselves are allowed: names of exactly 3 and 50 characters pass. Each goes with
  // its own address, so the two registrations do not meet.
  for (const std::string& name : {std::string(3, 'x'), std::string(50, 'x')}) {
    EXPECT_EQ(s.post("register/pre", form(name, name.size() == 3 ? "n3@b.org" : "n50@b.org", kPassword, kPassword)).status, 200);
  }
}

TEST(ServicePasswordReset, CodeByMailThenNewPassword) {
  // The address's own limit of wrong codes above the code's, so the spent code shows below.
  ServiceProcess s(json{{"maxFailuresPerAccount", 10}});
  std::string old_token = s.sign_up("ida@example.org");
  // Known or not, the address gets the same answer; only an account gets a mail.
  auto unknown = s.post("user/email-check?lang=en", {{"email", "nobody@example.org"}});
  auto known = s.post("user/email-check?lang=en", {{"email", "ida@example.org"}});
  // The raw bodies are compared, so even a difference in wording or layout would show.
  EXPECT_EQ(unknown.body, known.body);
  EXPECT_EQ(known.json()["valid"], true);
  EXPECT_EQ(known.json()["message"], "If an account exists for this address, a verification code has been sent to it.");
  // Two requests were made but one mail was sent, the one for the address that has an account.
  ASSERT_EQ(s.outbox().size(), 1u);
  std::string code = code_in(s.outbox()[0]);
  std::string wrong = code == "000000" ? "111111" : "000000";

  // This endpoint reports the outcome in the body, as a valid flag with a message, where
  // register/verify-code answers a wrong code with status 400.
  auto bad = s.post("user/verify-code", {{"verifyCode", wrong}, {"email", "ida@example.org"}});
  EXPECT_EQ(bad.json(), (json{{"valid", false}, {"message", "Le code de vérification est incorrect ou a expiré."}}));
  // Checking the code does not spend it: the same code is sent again with the new password below.
  auto good = s.post("user/verify-code?lang=en", {{"verifyCode", code}, {"email", "ida@example.org"}});
  EXPECT_EQ(good.json(), (json{{"valid", true}, {"message", "Code verified."}}));
  // A password that is too short is refused and the code survives, so the next request can use it.
  auto weak = s.post("password/reset?lang=en", {{"email", "ida@example.org"}, {"newPassword", "short"}, {"code", code}});
  EXPECT_EQ(weak.json()["valid"], false);
  auto reset = s.post("password/reset?lang=en", {{"email", "ida@example.org"}, {"newPassword", "new password 2"}, {"code", code}});
  EXPECT_EQ(reset.json(), (json{{"valid", true}, {"message", "Your password has been changed."}}));
  // Single use; the old password and every earlier sign-in are gone.
  EXPECT_EQ(s.post("password/reset", {{"email", "ida@example.org"}, {"newPassword", "third password"}, {"code", code}}).json()["valid"], false);
  EXPECT_EQ(s.get("user/infos", old_token).status, 401);
  EXPECT_EQ(s.post("login", {{"email", "ida@example.org"}, {"password", kPassword}}).status, 401);
  EXPECT_EQ(s.post("login", {{"email", "ida@example.org"}, {"password", "new password 2"}}).status, 200);
  // Too many wrong tries spend a code.
  s.post("user/email-check", {{"email", "ida@example.org"}});
  std::string code2 = code_in(s.outbox().back());
  std::string wrong2 = code2 == "000000" ? "111111" : "000000";
  // Five wrong tries, after which even the right code fails. With the earlier refusals in this
  // test counted in, the total is at most 9, below the limit of 10 set above, so it is the code
  // that is spent and not the account that is locked.
  for (int i = 0; i < 5; ++i) s.post("user/verify-code", {{"verifyCode", wrong2}, {"email", "ida@example.org"}});
  EXPECT_EQ(s.post("user/verify-code", {{"verifyCode", code2}, {"email", "ida@example.org"}}).json()["valid"], false);
}

TEST(ServiceAuthorRecord, TermsToursAndFeedback) {
  ServiceProcess s(json{{"termsVersion", "2026-03"}});
  std::string t = s.sign_up("jo@example.org");
  EXPECT_EQ(s.get("user/terms/accepted", t).json(), false);
  // This is the whole answer, an object with a version field, and not the bare string.
  auto version = s.get("user/terms/version", t).json();
  EXPECT_EQ(version, (json{{"version", "2026-03"}}));
  expect_failure(s, "POST", "user/terms/accept", {{"version", "2020"}}, t, 400,
                 "Version des conditions d'utilisation inconnue.", "Unknown terms of use version.");
  // The object from the answer above is sent back as the value of version, so the body is nested:
  // {"version": {"version": "2026-03"}}. The endpoint must take this form as well as the plain
  // string used two lines below, which also shows that accepting twice is no error.
  EXPECT_EQ(s.post("user/terms/accept", {{"version", version}}, t).json(), true);
  EXPECT_EQ(s.get("user/terms/accepted", t).json(), true);
  EXPECT_EQ(s.post("user/terms/accept", {{"version", "2026-03"}}, t).json(), true);

  // The same tour is logged twice on purpose; the record read below must list it once.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.post("logs/tour?plateforme=linux", {{"plateforme", "linux"}, {"tour", "home-basic"}}, t).json(), true);
  }
  s.post("logs/tour", {{"plateforme", "linux"}, {"tour", "new-first-book"}}, t);
  // The expected value is an array of objects with one key each, in the order the tours were
  // logged, not one object holding both keys.
  EXPECT_EQ(s.get("user/infos", t).json()["guideTour"],
            (json{{{"home-basic", true}}, {{"new-first-book", true}}}));

  // A subject made of spaces counts as empty.
  expect_failure(s, "POST", "feedback", {{"subject", "  "}, {"message", "hello"}}, t, 400,
                 "Le sujet et le message sont requis.", "Subject and message are required.");
  EXPECT_EQ(s.post("feedback", {{"subject", "Idea"}, {"message", "<b>more</b>"}}, t).json(), true);
  // Both fields are filled in, so it is the size of the 20000 characters that is refused, with 413
  // and not 400.
  expect_failure(s, "POST", "feedback", {{"subject", "big"}, {"message", std::string(20000, 'x')}}, t, 413,
                 "Requête trop volumineuse.", "Request too large.");
}

TEST(ServiceIntake, ChangelogAndCrashReportsNeedNoToken) {
  json notes = {{"version", "0.11.1"}, {"title", "Nouveautés"}, {"summary", "s"},
                {"items", {{{"type", "feature"}, {"title", "Export"}}}}};
  // The changelog is configured by product name, and the limit for crash reports is lowered to
  // 2048 bytes so that a small body can exceed it.
  ServiceProcess s(json{{"changelog", {{"pennox-desktop", notes}}}, {"crashReportMaxBytes", 2048}});
  auto c = s.get("changelog/latest?lang=fr&plateforme=linux&product=pennox-desktop");
  EXPECT_EQ(c.status, 200);
  EXPECT_EQ(c.json(), notes);
  // A product without notes gets JSON null as its answer.
  EXPECT_EQ(s.get("changelog/latest?product=other").json(), json());

  json report = {{"appName", "Pennox"}, {"appVersion", "0.11.1"}, {"platform", "desktop-linux"},
                 {"osVersion", "x"}, {"errorType", "UncaughtError"}, {"errorMessage", "<script>"},
                 {"screenName", "/"}, {"breadcrumbs", json::array()}};
  EXPECT_EQ(s.post("crash-report", report).json(), true);
  // 4000 characters in this one field already exceed the 2048 allowed. The report was accepted
  // just before without it, so the size is the one thing that changed.
  report["stackTrace"] = std::string(4000, 's');
  expect_failure(s, "POST", "crash-report", report, "", 413, "Requête trop volumineuse.", "Request too large.");
  EXPECT_EQ(s.request("POST", "crash-report", "not json", "", "application/json").status, 400);
}

// In this flow the client keeps a verifier and the provider is given its hash, the challenge, when
// the code is issued. The service then passes on code and verifier, and the provider gives up the
// person's details if the two match.
TEST(ServiceSocialSignIn, PkceExchangeAgainstTheProvider) {
  // Started without a social section, to show that an unconfigured provider is refused with a text
  // of its own.
  ServiceProcess plain;
  expect_failure(plain, "POST", "auth/google", {{"code", "c"}, {"codeVerifier", "v"}}, "", 400,
                 "La connexion avec ce fournisseur n'est pas configurée sur ce service.",
                 "Sign-in with this provider is not configured on this service.");

  FakeOAuthProvider provider;
  // Both names point to the same fake provider, which lets one person arrive through either of
  // them.
  ServiceProcess s(json{{"social", {{"google", provider.provider_config()}, {"apple", provider.provider_config()}}}});
  json person = {{"sub", "g-42"}, {"email", "Kim@Example.org"}, {"email_verified", true}, {"name", "Kim"}};
  std::string verifier = "verifier-0123456789-0123456789-0123456789-0123456789";
  std::string code = provider.issue_code(s256_challenge(verifier), person);
  auto ok = s.post("auth/google", {{"code", code}, {"codeVerifier", verifier}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  std::string token = ok.json().get<std::string>();
  auto me = s.get("user/infos", token).json();
  EXPECT_EQ(me["email"], "kim@example.org");
  EXPECT_EQ(me["username"], "Kim");
  // The same code again is refused, by the service before the provider.
  expect_failure(s, "POST", "auth/google", {{"code", code}, {"codeVerifier", verifier}}, "", 401,
                 "Erreur de connexion avec le fournisseur.", "Connection error with the provider.");
  // A wrong verifier is refused by the provider, and so by the service.
  std::string code2 = provider.issue_code(s256_challenge(verifier), person);
  // The code is new, so the changed verifier is the only reason for the refusal.
  EXPECT_EQ(s.post("auth/google", {{"code", code2}, {"codeVerifier", verifier + "x"}}).status, 401);
  // The same person through another sign-in lands on the same account.
  std::string code3 = provider.issue_code(s256_challenge(verifier), person);
  auto apple = s.post("auth/apple", {{"code", code3}, {"state", "desktop-1"}, {"codeVerifier", verifier}});
  ASSERT_EQ(apple.status, 200);
  // The ids are compared, as equal addresses alone would not prove that no second account was
  // made.
  EXPECT_EQ(s.get("user/infos", apple.json().get<std::string>()).json()["id"], me["id"]);
}

}  // namespace
}  // namespace pennox::test
