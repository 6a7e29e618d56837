// Taking over an account, tried through real HTTP on loopback: provider sign-ins without a
// vouched address, a second registration of an address, sessions that outlive a sign-out, codes
// read from a copy of the directory, and one mailbox spelt several ways.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "db/sqlite/sqlite.h"
#include "helpers/encoding.h"
#include "service/support/account_steps.h"
#include "service/support/fake_oauth_provider.h"
#include "service/support/service_process.h"

namespace pennox::test {
namespace {

using nlohmann::json;

constexpr int64_t kStart = 1767225600;  // 2026-01-01 00:00:00 UTC
// Sent as is to the service, and hashed into the challenge given to the provider when it issues a
// code. The two must come from the same string or the code exchange would not match.
const std::string kVerifier = "verifier-0123456789-0123456789-0123456789-0123456789";

// The plain, unkeyed SHA-256 as 64 hex characters. The tests use it both for the value that must
// not be found in the tables and to write rows in the earlier form.
std::string sha256_hex(std::string_view s) {
  std::array<uint8_t, SHA256_DIGEST_LENGTH> d{};
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d.data());
  return helpers::hex_encode(d);
}

// Opens the account database of the service directly. Without the create flag a missing file is an
// error instead of a new empty database. The tests write through it only after s.kill(); while the
// service runs they only read.
db::Connection directory(const ServiceProcess& s) {
  auto c = db::Connection::open((s.data_dir() / "accounts.db").string(),
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (!c) throw std::runtime_error(c.error().message());
  return std::move(*c);
}

// The first column of each row. A failed query throws, so an empty result really means that no row
// matched, which the checks for zero rows rely on.
std::vector<std::string> texts(db::Connection& c, const std::string& sql) {
  auto rows = db::query_all(c, sql, [](db::Row& r) { return r.text(0); });
  if (!rows) throw std::runtime_error(rows.error().message());
  return *rows;
}

// A completed sign-in answers with the token as a bare JSON string. Other answers, such as the
// object that carries a pendingToken, give an empty string, so a later check of the token's size
// or use fails clearly.
std::string token_of(const HttpAnswer& a) { return a.json().is_string() ? a.json().get<std::string>() : ""; }

// Each call has the provider issue a new code for `person`, so one test can sign the same identity
// in again with different claims.
HttpAnswer provider_sign_in(const ServiceProcess& s, FakeOAuthProvider& p, const json& person) {
  return s.post("auth/google", {{"code", p.issue_code(s256_challenge(kVerifier), person)},
                                {"codeVerifier", kVerifier}});
}

json register_form(const std::string& email, const std::string& username, const std::string& password) {
  return {{"username", username}, {"email", email}, {"password", password}, {"retypePass", password}};
}

// A reset by mail to `password`; the answer's "valid".
bool reset_password(const ServiceProcess& s, const std::string& email, const std::string& password) {
  s.post("user/email-check", {{"email", email}});
  // Takes the newest mail, so nothing else may be mailed between the request above and this line.
  std::string code = code_in(s.outbox().back());
  return s.post("password/reset", {{"email", email}, {"newPassword", password}, {"code", code}})
      .json()["valid"] == true;
}

TEST(ServiceSocialSignIn, AnAddressTheProviderDoesNotVouchForMakesAndReachesNoAccount) {
  FakeOAuthProvider provider;
  ServiceProcess s(json{{"social", {{"google", provider.provider_config()}}}});
  const std::string victim = "victim@example.org";
  // The same address in each, without the JSON boolean true in email_verified: the claim is
  // absent, false, or a string. Even "yes" must not count as vouched for.
  const json unvouched[] = {
      {{"id", "x"}, {"email", victim}},
      {{"sub", "x"}, {"email", victim}, {"email_verified", false}},
      {{"sub", "x"}, {"email", victim}, {"email_verified", "false"}},
      {{"sub", "x"}, {"email", victim}, {"email_verified", "yes"}},
  };
  for (const auto& person : unvouched) EXPECT_EQ(provider_sign_in(s, provider, person).status, 401) << person;

  // The owner then registers: a code comes (no account held the address), and the account is
  // theirs alone.
  ASSERT_EQ(s.post("register/pre", register_form(victim, "owner", kPassword)).status, 200);
  std::string code = code_in(s.outbox().back());
  // Six characters prove that a code was mailed. Had one of the refused sign-ins made an account,
  // the mail would carry no code and code_in would give an empty string.
  ASSERT_EQ(code.size(), 6u);
  ASSERT_EQ(s.post("register/verify-code", {{"verifyCode", code}, {"email", victim}}).json(), true);
  // The same identities again, now that an account holds the address: the first round shows that
  // they create none, this one that they do not reach an existing one.
  for (const auto& person : unvouched) EXPECT_EQ(provider_sign_in(s, provider, person).status, 401) << person;

  // A provider that vouches for the address reaches the owner's account.
  auto vouched = provider_sign_in(s, provider, {{"sub", "x"}, {"email", victim}, {"email_verified", true}});
  ASSERT_EQ(vouched.status, 200) << vouched.body;
  // The username shows that the sign-in landed in the registered account and did not make a second
  // one.
  EXPECT_EQ(s.get("user/infos", token_of(vouched)).json()["username"], "owner");
}

TEST(ServicePasswordReset, EndsEverySessionAndUnlinksEveryProvider) {
  FakeOAuthProvider provider;
  ServiceProcess s(json{{"social", {{"google", provider.provider_config()}}}});
  const std::string email = "lin@example.org";
  json person = {{"sub", "g-7"}, {"email", email}, {"email_verified", true}, {"name", "Lin"}};
  // The vouched first sign-in makes the account and links g-7 to it. The id read below is kept to
  // recognise the account after the reset.
  std::string by_provider = token_of(provider_sign_in(s, provider, person));
  ASSERT_EQ(by_provider.size(), 64u);
  std::string id = s.get("user/infos", by_provider).json()["id"];
  // Linked, the identity signs in even when its answer no longer vouches for the address.
  json unvouched = {{"sub", "g-7"}, {"email", email}};
  std::string second = token_of(provider_sign_in(s, provider, unvouched));
  ASSERT_EQ(second.size(), 64u);

  // The account came from the provider, so this reset by mail also gives its owner a password.
  ASSERT_TRUE(reset_password(s, email, "owner's own 1"));
  for (const auto& t : {by_provider, second}) EXPECT_EQ(s.get("user/infos", t).status, 401);
  // The link is gone: only a provider that vouches for the address links it again.
  EXPECT_EQ(provider_sign_in(s, provider, unvouched).status, 401);
  auto again = provider_sign_in(s, provider, person);
  ASSERT_EQ(again.status, 200);
  // Linking again by address must find the same account, not create a new one under the same
  // identity.
  EXPECT_EQ(s.get("user/infos", token_of(again)).json()["id"], id);
}

// Two parties ask for one address before either confirms. Each code stays tied to the form it was
// mailed for, so the code that is given back decides which username and password the account gets.
TEST(ServiceRegistration, ASecondRegistrationLeavesTheFirstCodeAndItsPassword) {
  ServiceProcess s;
  const std::string email = "mia@example.org";
  ASSERT_EQ(s.post("register/pre", register_form(email, "mia", kPassword)).status, 200);
  std::string first = code_in(s.outbox().back());
  // The second request is answered with 200 like the first and sends its own mail; it must not
  // replace the pending registration.
  ASSERT_EQ(s.post("register/pre", register_form(email, "intruder", "intruder pass 2")).status, 200);
  std::string second = code_in(s.outbox().back());
  ASSERT_EQ(s.outbox().size(), 2u);

  auto made = s.post("register/verify-code", {{"verifyCode", first}, {"email", email}});
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(s.post("login", {{"email", email}, {"password", "intruder pass 2"}}).status, 401);
  auto login = s.post("login", {{"email", email}, {"password", kPassword}});
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(s.get("user/infos", token_of(login)).json()["username"], "mia");
  // The account made, no other pending code of the address creates anything.
  EXPECT_EQ(s.post("register/verify-code", {{"verifyCode", second}, {"email", email}}).status, 400);
  EXPECT_EQ(s.post("login", {{"email", email}, {"password", "intruder pass 2"}}).status, 401);

  // A party asking again gets a code that creates the account with its own password.
  const std::string other = "noe@example.org";
  // Both requests carry the same form, so the newest code must work with the password whichever of
  // the two requests it belongs to.
  for (int i = 0; i < 2; ++i) s.post("register/pre", register_form(other, "noe", kPassword));
  ASSERT_EQ(s.post("register/verify-code", {{"verifyCode", code_in(s.outbox().back())}, {"email", other}}).json(), true);
  EXPECT_EQ(s.post("login", {{"email", other}, {"password", kPassword}}).status, 200);
}

TEST(ServiceSignOut, LogoutEndsThePresentedTokenAndLogoutAllEveryOne) {
  ServiceProcess s;
  std::string t1 = s.sign_up("oli@example.org");
  auto login = [&] { return token_of(s.post("login", {{"email", "oli@example.org"}, {"password", kPassword}})); };
  // With t1 this makes three sessions of one account. t1 tests the single sign-out, t2 asks for
  // the full one, and t3 shows that sessions which were not presented end too.
  std::string t2 = login(), t3 = login();
  std::string other = s.sign_up("pia@example.org");

  auto out = s.post("logout", json::object(), t1);
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_EQ(out.json(), true);
  EXPECT_EQ(s.get("user/infos", t1).status, 401);
  // A token that has ended is refused here as everywhere else; signing out twice is not a quiet
  // success.
  EXPECT_EQ(s.post("logout", json::object(), t1).status, 401);
  EXPECT_EQ(s.get("user/infos", t2).status, 200);
  EXPECT_EQ(s.post("logout", json::object()).status, 401);

  EXPECT_EQ(s.post("logout/all", json::object(), t2).json(), true);
  for (const auto& t : {t2, t3}) EXPECT_EQ(s.get("user/infos", t).status, 401);
  // Another account's session survives, and the line below shows that the account itself can still
  // sign in afterwards.
  EXPECT_EQ(s.get("user/infos", other).status, 200);
  EXPECT_EQ(s.get("user/infos", login()).status, 200);
}

TEST(ServiceSignOut, TurningTwoFactorOnOrOffEndsEverySession) {
  // Starts the service's clock at a fixed time. The one-time code below is computed from s.now(),
  // not from the machine's clock, so that both sides count the same time step.
  ServiceProcess s(json::object(), kStart);
  const std::string email = "quin@example.org";
  std::string before = s.sign_up(email);
  Enrolment e = enrol(s, email);
  EXPECT_EQ(s.get("user/infos", before).status, 401);

  std::string pending = s.post("login", {{"email", email}, {"password", kPassword}}).json()["pendingToken"];
  std::string with_code = token_of(s.post("twofactor/validate", {{"token", totp_code(e.secret, s.now())}}, pending));
  ASSERT_EQ(s.get("user/infos", with_code).status, 200);
  // Turned off by the account command instead of through a request of the user; the session opened
  // with the second factor must end all the same.
  s.account({"disable-2fa", "--email", email});
  EXPECT_EQ(s.get("user/infos", with_code).status, 401);
  EXPECT_EQ(s.post("login", {{"email", email}, {"password", kPassword}}).status, 200);
}

TEST(ServiceCodes, KeptKeyedAndRowsStoredBeforeStillWork) {
  ServiceProcess s;
  const std::string email = "ria@example.org";
  std::string t = s.sign_up(email);
  std::string id = s.get("user/infos", t).json()["id"];
  Enrolment e = enrol(s, email);
  s.post("user/email-check", {{"email", email}});
  std::string mailed = code_in(s.outbox().back());
  {
    // The inner blocks close the connection before the service is killed or started again, so the
    // test holds no handle on the database across a restart.
    db::Connection c = directory(s);
    auto stored = texts(c, "SELECT digest FROM recovery_codes");
    ASSERT_EQ(stored.size(), e.recovery.size());
    for (const auto& code : e.recovery) {
      // A stored digest equal to the plain hash of a code would mean that the key had no part in
      // it. The row count above shows that there is one row for each code.
      EXPECT_EQ(std::count(stored.begin(), stored.end(), sha256_hex(code)), 0) << code;
    }
    auto kept = texts(c, "SELECT digest FROM mailed_codes");
    // Only the reset code is left: the code used at sign-up has no row any more.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0], sha256_hex(mailed));
    // The key itself is kept only wrapped.
    for (const auto& w : texts(c, "SELECT wrapped FROM secrets")) EXPECT_TRUE(w.starts_with("v1:"));
  }

  // Rows written by an earlier service: recovery codes and mailed codes as plain digests, the
  // mailed ones in their old table.
  s.kill();
  const std::string old_recovery = "ABCD-EFGH", old_mailed = "424242";
  {
    // Written while the service is down, so the next start is what meets these rows and has to
    // convert them.
    db::Connection c = directory(s);
    ASSERT_TRUE(db::execute(c, "INSERT INTO recovery_codes (account_id, digest) VALUES (?1, ?2)", id,
                            sha256_hex(old_recovery)));
    // Emptying mailed_codes leaves the row planted below as the only reset code, so a reset that
    // succeeds can only have come from the old table.
    ASSERT_TRUE(c.execute_batch(
        "CREATE TABLE codes (email TEXT NOT NULL, purpose TEXT NOT NULL, digest TEXT NOT NULL, "
        "expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, payload TEXT NOT NULL "
        "DEFAULT '', PRIMARY KEY (email, purpose));"
        "DELETE FROM mailed_codes;"));
    ASSERT_TRUE(db::execute(c, "INSERT INTO codes (email, purpose, digest, expires_at) VALUES (?1, 'reset', ?2, ?3)",
                            email, sha256_hex(old_mailed), int64_t{4102444800}));
  }
  ASSERT_TRUE(s.start());
  {
    db::Connection c = directory(s);
    // The start must have replaced the plain digest and dropped the old table, while the two
    // requests below show that the codes themselves still work.
    EXPECT_EQ(texts(c, "SELECT digest FROM recovery_codes WHERE digest = '" + sha256_hex(old_recovery) + "'").size(), 0u);
    EXPECT_EQ(texts(c, "SELECT name FROM sqlite_master WHERE name = 'codes'").size(), 0u);
  }
  auto reset = s.post("password/reset", {{"email", email}, {"newPassword", "after upgrade 1"}, {"code", old_mailed}});
  EXPECT_EQ(reset.json()["valid"], true) << reset.body;
  // The reset changed the password but left the second factor on, so signing in still yields a
  // pending token.
  std::string pending = s.post("login", {{"email", email}, {"password", "after upgrade 1"}}).json()["pendingToken"];
  // ABCD-EFGH was stored and is given back in lower case: the letter case of a recovery code must
  // not matter.
  auto opened = s.post("twofactor/recovery-codes/validate", {{"code", "abcd-efgh"}}, pending);
  EXPECT_EQ(opened.status, 200) << opened.body;
}

TEST(ServiceEmails, EverySpellingOfOneMailboxIsOneAccount) {
  ServiceProcess s;
  // In the normal form the domain is in its ASCII "xn--" spelling, while the part before the @
  // keeps its accents, composed and in lower case. The spellings vary letter case, combining
  // marks, domain form and surrounding spaces.
  struct Mailbox {
    std::string stored;                  // as signed up
    std::string normal;                  // as the author's record shows it
    std::vector<std::string> spellings;  // each reaches the same account
  } mailboxes[] = {
      {"bob@bücher.example", "bob@xn--bcher-kva.example",
       {"bob@BÜCHER.example", "bob@bu\u0308cher.example", "bob@xn--bcher-kva.example",
        " BOB@XN--BCHER-KVA.Example "}},
      {"jos\u00e9@example.org", "jos\u00e9@example.org", {"jose\u0301@example.org", "JOS\u00c9@Example.org"}},
  };
  for (const auto& m : mailboxes) {
    std::string t = s.sign_up(m.stored);
    ASSERT_EQ(t.size(), 64u) << m.stored;
    EXPECT_EQ(s.get("user/infos", t).json()["email"], m.normal);
    for (const auto& spelling : m.spellings) {
      EXPECT_EQ(s.post("login", {{"email", spelling}, {"password", kPassword}}).status, 200) << spelling;
      // Registering it again tells the owner, with no code.
      size_t mails = s.outbox().size();
      // The answer is 200 although the address is taken, so only the mailbox learns of it: one
      // more mail arrives, and it holds no code.
      ASSERT_EQ(s.post("register/pre", register_form(spelling, "again", kPassword)).status, 200) << spelling;
      ASSERT_EQ(s.outbox().size(), mails + 1);
      EXPECT_EQ(code_in(s.outbox().back()), "") << spelling;
    }
  }

  // Rows stored in an earlier form take today's at the next start; one that would then meet
  // another account keeps its form and the service starts all the same.
  std::string ana = s.sign_up("ana@xn--caf-dma.example");
  s.sign_up("zoe@xn--zo-ija.example");
  s.kill();
  {
    db::Connection c = directory(s);
    // Puts ana's row back into the Unicode form of the domain. No other account has its normal
    // form, so the next start can convert it.
    ASSERT_TRUE(db::execute(c, "UPDATE accounts SET email = 'ana@café.example' WHERE email = 'ana@xn--caf-dma.example'"));
    // Converted, this address would become zoe@xn--zo-ija.example, which the account signed up
    // above already holds. This is the row that has to stay as it is.
    ASSERT_TRUE(db::execute(c, "INSERT INTO accounts (id, email, username, created_at) VALUES ('z2', 'zoe@zoë.example', 'z', 0)"));
  }
  ASSERT_TRUE(s.start());
  // (The kept "zoe@zoë.example" is its own account's when typed so: see operator_test.cpp.)
  for (const auto& spelling : {"ana@café.example", "ana@xn--caf-dma.example", "zoe@xn--zo-ija.example"}) {
    // Both spellings of ana's address reach the converted row, and zoe's password still opens her
    // own account despite the clashing row.
    EXPECT_EQ(s.post("login", {{"email", spelling}, {"password", kPassword}}).status, 200) << spelling;
  }
  {
    db::Connection c = directory(s);
    EXPECT_EQ(texts(c, "SELECT email FROM accounts WHERE id = 'z2'"), std::vector<std::string>{"zoe@zoë.example"});
  }
}

}  // namespace
}  // namespace pennox::test
