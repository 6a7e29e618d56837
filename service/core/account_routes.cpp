// The account endpoints: password sign-in with two-factor verification, social sign-in,
// registration, password reset, the author's record, terms of use, guided tours, feedback,
// release notes and the crash-report intake.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "helpers/json_writer.h"
#include "helpers/record.h"
#include "helpers/time_util.h"
#include "platform/random.h"
#include "service/core/accounts.h"
#include "service/core/auth.h"
#include "service/core/config.h"
#include "service/core/key_store.h"
#include "service/core/mail.h"
#include "service/core/passwords.h"
#include "service/core/routes.h"
#include "service/core/social.h"
#include "service/core/totp.h"

namespace pennox::service {

namespace {

constexpr Msg kMissingFields{"Tous les champs sont requis.", "All fields are required."};
constexpr Msg kInvalidCredentials{"Adresse e-mail ou mot de passe incorrect.",
                                  "Incorrect email address or password."};
constexpr Msg kTooManyAttempts{"Trop de tentatives. Réessayez plus tard.",
                               "Too many attempts. Please try again later."};
constexpr Msg kInvalidTotp{"Code de vérification invalide.", "Invalid verification code."};
constexpr Msg kInvalidRecovery{"Code de récupération invalide.", "Invalid recovery code."};
constexpr Msg kSocialNotConfigured{
    "La connexion avec ce fournisseur n'est pas configurée sur ce service.",
    "Sign-in with this provider is not configured on this service."};
constexpr Msg kSocialRefused{"Erreur de connexion avec le fournisseur.",
                             "Connection error with the provider."};
constexpr Msg kUsernameLength{"Le nom d'utilisateur doit contenir entre 3 et 50 caractères.",
                              "Username must be between 3 and 50 characters."};
constexpr Msg kPasswordMismatch{"Les mots de passe ne correspondent pas.",
                                "Passwords do not match."};
constexpr Msg kPasswordWeak{"Le mot de passe doit contenir entre 8 et 256 caractères.",
                            "Password must be between 8 and 256 characters."};
constexpr Msg kEmailFormat{"Le format de l'adresse e-mail est invalide.",
                           "The email address format is invalid."};
constexpr Msg kCodeIncorrect{"Le code de vérification est incorrect ou a expiré.",
                             "The verification code is incorrect or has expired."};
constexpr Msg kResetSent{
    "Si un compte existe pour cette adresse, un code de vérification y a été envoyé.",
    "If an account exists for this address, a verification code has been sent to it."};
constexpr Msg kCodeVerified{"Code vérifié.", "Code verified."};
constexpr Msg kPasswordChanged{"Votre mot de passe a été modifié.",
                               "Your password has been changed."};
constexpr Msg kTermsVersion{"Version des conditions d'utilisation inconnue.",
                            "Unknown terms of use version."};
constexpr Msg kFeedbackMissing{"Le sujet et le message sont requis.",
                               "Subject and message are required."};
constexpr Msg kTooLarge{"Requête trop volumineuse.", "Request too large."};
constexpr Msg kTooManyRecords{"Vous avez atteint la limite de ces envois. Réessayez plus tard.",
                              "You have reached the limit for these submissions. Please try again later."};
constexpr Msg kServiceError{"Erreur interne du service.", "Internal service error."};
constexpr Msg kBusy{"Le service est très sollicité. Réessayez dans un instant.",
                    "The service is busy. Please try again in a moment."};
constexpr Msg kUserNotFound{"Utilisateur non trouvé.", "User not found."};

constexpr Msg kCodeSubject{"Votre code de vérification Ostrane Pennox",
                           "Your Ostrane Pennox verification code"};
constexpr Msg kRegisterText{
    "Bonjour,\n\nVotre code de vérification pour créer votre compte Ostrane Pennox : {code}\n\n"
    "Ce code est valable {minutes} minutes. Si vous n'avez rien demandé, ignorez ce message.\n",
    "Hello,\n\nYour verification code to create your Ostrane Pennox account: {code}\n\n"
    "This code is valid for {minutes} minutes. If you did not ask for it, ignore this message.\n"};
constexpr Msg kExistsText{
    "Bonjour,\n\nUne inscription a été demandée avec cette adresse, qui a déjà un compte Ostrane "
    "Pennox. Pour retrouver l'accès, utilisez « Mot de passe oublié ». Si vous n'avez rien "
    "demandé, ignorez ce message.\n",
    "Hello,\n\nSomeone asked to register with this address, which already has an Ostrane Pennox "
    "account. To get back in, use \"Forgot password\". If you did not ask for it, ignore this "
    "message.\n"};
constexpr Msg kResetText{
    "Bonjour,\n\nVotre code pour choisir un nouveau mot de passe Ostrane Pennox : {code}\n\n"
    "Ce code est valable {minutes} minutes. Si vous n'avez rien demandé, ignorez ce message.\n",
    "Hello,\n\nYour code to choose a new Ostrane Pennox password: {code}\n\n"
    "This code is valid for {minutes} minutes. If you did not ask for it, ignore this message.\n"};

constexpr std::string_view kRegister = "register";
constexpr std::string_view kReset = "reset";
constexpr int64_t kMaxCodeAttempts = 5;

// ---- small helpers ------------------------------------------------------------------------------

std::string json_string(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

Response json_true() { return json_response("true"); }

Response check_answer(bool valid, const Request& r, Msg message) {
  std::string out = valid ? "{\"valid\":true,\"message\":" : "{\"valid\":false,\"message\":";
  json::write_string(out, message.pick(r.is_english));
  out += "}";
  return json_response(std::move(out));
}

// The text under `key`: absent or not a string reads as "".
std::string field(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::optional<nlohmann::json> object_body(const Request& r) {
  auto j = json_body(r);
  if (!j || !j->is_object()) return std::nullopt;
  return j;
}

std::string replace_all(std::string s, std::string_view key, std::string_view value) {
  for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size())) {
    s.replace(at, key.size(), value);
  }
  return s;
}

std::string six_digits() {
  // Rejection sampling keeps the digits uniform.
  for (;;) {
    auto b = platform::random_bytes<4>();
    uint32_t v = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    if (v >= 4294000000u) continue;
    std::string s = std::to_string(v % 1000000);
    return std::string(6 - s.size(), '0') + s;
  }
}

// One "@", a non-empty name before it, a domain holding an inner ".", no blank anywhere.
size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Queued, never awaited: `deliver` false does the same work and sends nothing.
void send_code_mail(std::string_view email, const Request& r, Msg text, const std::string& code,
                    bool deliver = true) {
  std::string body = replace_all(text.str(r.is_english), "{code}", code);
  body = replace_all(body, "{minutes}", std::to_string(config().code_seconds / 60));
  mail::send(email, kCodeSubject.pick(r.is_english), body, deliver);
}

// ---- attempt limits -----------------------------------------------------------------------------

std::string account_scope(std::string_view email) {
  return "account:" + accounts::normal_email(email);
}
// Every kind of failure from one client address (passwords, codes, second factors) counts
// against the same limit.
std::string address_scope(const Request& r) { return "address:" + r.remote_address; }
// Wrong registration and reset codes of an address, across every code issued to it.
std::string code_scope(std::string_view email) { return "code:" + accounts::normal_email(email); }
// Wrong second factors (TOTP and recovery codes) of an account; a right password leaves it.
std::string second_factor_scope(const accounts::Account& a) { return "second-factor:" + a.id; }
// Mails asked for, per recipient and per client address.
std::string mail_to_scope(std::string_view email) { return "mail-to:" + accounts::normal_email(email); }
std::string mail_from_scope(const Request& r) { return "mail-from:" + r.remote_address; }

bool reached(const std::string& scope, int max, int64_t window) {
  auto n = accounts::count_failures(scope, helpers::now_unix() - window);
  return !n || *n >= max;
}

bool locked(const std::string& scope, int max) {
  return reached(scope, max, config().failure_window_seconds);
}

bool address_locked(const Request& r) {
  return locked(address_scope(r), config().max_failures_per_address);
}

bool sign_in_locked(const Request& r, std::string_view email) {
  return locked(account_scope(email), config().max_failures_per_account) || address_locked(r);
}

void count(const std::string& scope) { (void)accounts::record_failure(scope, helpers::now_unix()); }

void count_failure(const Request& r, std::string_view email) {
  count(account_scope(email));
  count(address_scope(r));
}

// Whether one more mail to `email` asked from this client stays within the limits. A request
// that would mail counts whether or not the address has an account, so a refusal tells nothing.
bool mail_allowed(const Request& r, std::string_view email) {
  const Config& c = config();
  return !reached(mail_to_scope(email), c.max_mails_per_recipient, c.mail_window_seconds) &&
         !reached(mail_from_scope(r), c.max_mails_per_address, c.mail_window_seconds);
}

void count_mail(const Request& r, std::string_view email) {
  count(mail_to_scope(email));
  count(mail_from_scope(r));
}

Response busy_response(const Request& r) {
  Response out = error_response(503, r, kBusy);
  out.headers["Retry-After"] = std::to_string(std::max<int64_t>(1, config().hash_wait_seconds));
  return out;
}

Response hash_failure(const Request& r, passwords::Failure f) {
  return f == passwords::Failure::Busy ? busy_response(r) : error_response(500, r, kServiceError);
}

Response access_token_answer(const Request& r, const std::string& account_id) {
  auto token = auth::issue_token(account_id, auth::TokenKind::Access, config().token_seconds);
  if (!token) return error_response(500, r, kServiceError);
  return json_response(json_string(*token));
}

// The answer to a first factor (password or provider): the access token, or for an account
// with two-factor verification the pending token of the second step.
Response first_factor_answer(const Request& r, const accounts::Account& a) {
  if (!a.totp_wrapped) return access_token_answer(r, a.id);
  auto pending = auth::issue_token(a.id, auth::TokenKind::Pending, config().pending_seconds);
  if (!pending) return error_response(500, r, kServiceError);
  return json_response("{\"requiresTwoFactor\":true,\"pendingToken\":" + json_string(*pending) + "}");
}

// ---- sign-in ------------------------------------------------------------------------------------

Response login(Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  std::string email = field(*body, "email");
  std::string password = field(*body, "password");
  if (email.empty() || password.empty()) return error_response(400, r, kMissingFields);
  if (sign_in_locked(r, email)) return error_response(429, r, kTooManyAttempts);
  auto found = accounts::find_for_sign_in(email);
  if (!found) return error_response(500, r, kServiceError);
  // The same work and the same answer whether the account exists or not. Where an earlier release
  // left two accounts of one mailbox, each is tried in turn: the password says whose it is.
  const accounts::Account* signed_in = nullptr;
  size_t tries = std::max<size_t>(found->size(), 1);
  for (size_t i = 0; i < tries && !signed_in; ++i) {
    const accounts::Account* a = i < found->size() ? &(*found)[i] : nullptr;
    auto right = passwords::verify(password, a ? a->password_hash : std::nullopt);
    if (!right) return hash_failure(r, right.error());
    if (*right) signed_in = a;
  }
  if (!signed_in) {
    count_failure(r, email);
    return error_response(401, r, kInvalidCredentials);
  }
  (void)accounts::clear_failures(account_scope(email));
  return first_factor_answer(r, *signed_in);
}

// Both two-factor steps: the pending token's account, its limits, then `check`.
template <class Check>
Response second_factor(Request& r, const char* key, Msg refusal, Check&& check) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  std::string code = field(*body, key);
  auto account = accounts::find_by_id(r.author->id);
  if (!account || !*account) return error_response(401, r, refusal);
  const accounts::Account& a = **account;
  if (locked(second_factor_scope(a), config().max_failures_per_account) || address_locked(r)) {
    return error_response(429, r, kTooManyAttempts);
  }
  if (code.empty() || !check(a, code)) {
    count(second_factor_scope(a));
    count(address_scope(r));
    // Past the limit the pending sign-in ends; a new one meets the same count.
    if (locked(second_factor_scope(a), config().max_failures_per_account)) {
      (void)auth::revoke_token(r.token);
    }
    return error_response(401, r, refusal);
  }
  (void)accounts::clear_failures(second_factor_scope(a));
  (void)auth::revoke_token(r.token);  // the pending token is spent
  return access_token_answer(r, a.id);
}

Response twofactor_validate(Request& r) {
  return second_factor(r, "token", kInvalidTotp, [](const accounts::Account& a, const std::string& code) {
    if (!a.totp_wrapped) return false;
    auto secret = key_store().unwrap(*a.totp_wrapped, "totp:" + a.id);
    if (!secret) return false;
    auto step = totp::match(*secret, code, helpers::now_unix());
    if (!step) return false;
    auto fresh = accounts::claim_totp_step(a.id, *step);  // a code is good once
    return fresh && *fresh;
  });
}

Response recovery_validate(Request& r) {
  return second_factor(r, "code", kInvalidRecovery, [](const accounts::Account& a, const std::string& code) {
    auto used = accounts::use_recovery_code(a.id, auth::code_digest(totp::normal_recovery_code(code)));
    return used && *used;
  });
}

Handler social_route(std::string provider) {
  return [provider](Request& r) {
    auto body = object_body(r);
    if (!body) return error_response(400, r, kInvalidRequest);
    std::string code = field(*body, "code");
    if (code.empty()) return error_response(400, r, kSocialRefused);
    auto outcome = social::sign_in(provider, code, field(*body, "codeVerifier"));
    if (!outcome) {
      return outcome.error() == social::Failure::NotConfigured
                 ? error_response(400, r, kSocialNotConfigured)
                 : error_response(401, r, kSocialRefused);
    }
    auto account = accounts::find_by_id(outcome->account_id);
    if (!account || !*account) return error_response(500, r, kServiceError);
    return first_factor_answer(r, **account);
  };
}

// ---- registration -------------------------------------------------------------------------------

Response register_pre(Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  std::string username = field(*body, "username"), email = field(*body, "email");
  std::string password = field(*body, "password"), retype = field(*body, "retypePass");
  if (username.empty() || email.empty() || password.empty() || retype.empty()) {
    return error_response(400, r, kMissingFields);
  }
  size_t len = utf8_length(username);
  if (len < 3 || len > 50) return error_response(400, r, kUsernameLength);
  email = accounts::normal_email(email);
  if (!accounts::plausible_email(email)) return error_response(400, r, kEmailFormat);
  if (password != retype) return error_response(400, r, kPasswordMismatch);
  if (!accounts::password_within_bounds(password)) return error_response(400, r, kPasswordWeak);
  if (!mail_allowed(r, email)) return error_response(429, r, kTooManyAttempts);
  auto existing = accounts::find_by_email(email);
  if (!existing) return error_response(500, r, kServiceError);
  // Hashed on both paths, so that neither the answer nor its time tells whether the address
  // has an account.
  auto hash = passwords::hash(password);
  if (!hash) return hash_failure(r, hash.error());
  count_mail(r, email);
  // Both paths keep a code and queue one mail: the owner of an existing account is told so
  // instead of getting the code, which then opens nothing (the address has its account). Each
  // request keeps its own code, bound to its own password: a later request for the same address
  // (someone else's) neither replaces the pending one nor changes what its code creates.
  std::string code = six_digits();
  nlohmann::json payload = {{"username", username}, {"passwordHash", *hash}};
  if (!accounts::add_code(email, kRegister, auth::code_digest(code),
                          helpers::now_unix() + config().code_seconds, payload.dump())) {
    return error_response(500, r, kServiceError);
  }
  if (*existing) {
    mail::send(email, kCodeSubject.pick(r.is_english), kExistsText.pick(r.is_english));
  } else {
    send_code_mail(email, r, kRegisterText, code);
  }
  return json_true();
}

enum class CodeCheck { Right, Wrong, Locked };

// Whether a live code of the email and purpose matches `code` (`row_out`: the one it matched).
// A wrong try counts against the live codes, against the address's codes (whichever are live)
// and against the client; past either limit nothing is checked. A code that is spent (too many
// tries) or expired is dropped.
CodeCheck check_code(const Request& r, std::string_view email, std::string_view purpose,
                     const std::string& code, std::optional<accounts::CodeRow>* row_out = nullptr) {
  if (locked(code_scope(email), config().max_failures_per_account) || address_locked(r)) {
    return CodeCheck::Locked;
  }
  auto wrong = [&] {
    count(code_scope(email));
    count(address_scope(r));
    return CodeCheck::Wrong;
  };
  auto rows = accounts::live_codes(email, purpose, helpers::now_unix(), kMaxCodeAttempts);
  if (!rows || rows->empty()) return wrong();
  std::string d = code.empty() ? "" : auth::code_digest(code);
  auto match = std::find_if(rows->begin(), rows->end(), [&](const auto& row) { return row.digest == d; });
  if (match == rows->end()) {
    (void)accounts::count_code_attempt(email, purpose);
    return wrong();
  }
  if (row_out) *row_out = std::move(*match);
  return CodeCheck::Right;
}

Response register_verify(Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  std::string email = field(*body, "email");
  std::optional<accounts::CodeRow> row;
  switch (check_code(r, email, kRegister, field(*body, "verifyCode"), &row)) {
    case CodeCheck::Locked: return error_response(429, r, kTooManyAttempts);
    case CodeCheck::Wrong: return error_response(400, r, kCodeIncorrect);
    case CodeCheck::Right: break;
  }
  (void)accounts::delete_code(email, kRegister);
  (void)accounts::clear_failures(code_scope(email));
  auto payload = nlohmann::json::parse(row->payload, nullptr, false);
  if (!payload.is_object()) return error_response(500, r, kServiceError);
  auto created = accounts::create_author(email, field(payload, "username"),
                                         field(payload, "passwordHash"));
  if (!created) {
    // Another code of the address made its account first; anything else is the service's.
    return created.error().kind() == ErrorKind::Validation ? error_response(400, r, kCodeIncorrect)
                                                         : error_response(500, r, kServiceError);
  }
  return json_true();
}

// ---- password reset -----------------------------------------------------------------------------

Response email_check(Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  std::string email = accounts::normal_email(field(*body, "email"));
  if (!accounts::plausible_email(email)) return check_answer(false, r, kEmailFormat);
  if (!mail_allowed(r, email)) return error_response(429, r, kTooManyAttempts);
  auto account = accounts::find_by_email(email);
  if (!account) return error_response(500, r, kServiceError);
  // The same answer and the same work with or without an account: a code is kept and a mail
  // queued either way, and only an account's mail is delivered (a code kept for an address
  // without an account opens nothing).
  count_mail(r, email);
  std::string code = six_digits();
  if (!accounts::put_code(email, kReset, auth::code_digest(code),
                          helpers::now_unix() + config().code_seconds, "")) {
    return error_response(500, r, kServiceError);
  }
  send_code_mail(email, r, kResetText, code, account->has_value());
  return check_answer(true, r, kResetSent);
}

Response verify_code(Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  auto check = check_code(r, field(*body, "email"), kReset, field(*body, "verifyCode"));
  if (check == CodeCheck::Locked) return error_response(429, r, kTooManyAttempts);
  bool ok = check == CodeCheck::Right;
  return check_answer(ok, r, ok ? kCodeVerified : kCodeIncorrect);
}

Response password_reset(Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  std::string email = field(*body, "email");
  std::string password = field(*body, "newPassword");
  if (!accounts::password_within_bounds(password)) return check_answer(false, r, kPasswordWeak);
  switch (check_code(r, email, kReset, field(*body, "code"))) {
    case CodeCheck::Locked: return error_response(429, r, kTooManyAttempts);
    case CodeCheck::Wrong: return check_answer(false, r, kCodeIncorrect);
    case CodeCheck::Right: break;
  }
  auto account = accounts::find_by_email(email);
  if (!account || !*account) return error_response(500, r, kServiceError);
  auto hash = passwords::hash(password);
  if (!hash) return hash_failure(r, hash.error());
  // A new password ends every sign-in made with the old one, and lifts the lock-out. It also
  // unlinks every provider identity: one linked by someone else before the owner took the
  // address back would open the account again. The owner's own provider signs in and links anew
  // when it vouches for the address. All of it or nothing: a new password beside the old
  // sessions would leave in whoever took them.
  if (!accounts::reset_password((*account)->id, *hash, email, kReset,
                                {code_scope(email), account_scope(email)})) {
    return error_response(500, r, kServiceError);
  }
  return check_answer(true, r, kPasswordChanged);
}

// ---- signing out ---------------------------------------------------------------------------------

Response logout(Request& r) {
  if (!auth::revoke_token(r.token)) return error_response(500, r, kServiceError);
  return json_true();
}

Response logout_all(Request& r) {
  if (!auth::revoke_account_tokens(r.author->id)) return error_response(500, r, kServiceError);
  return json_true();
}

// ---- the author's record ------------------------------------------------------------------------

struct ServiceUser {
  std::string id, username, email;
  nlohmann::json guide_tour;
  std::optional<int64_t> writing_level;
  std::optional<std::string> writing_lang;
  std::optional<int64_t> published_books;
  bool two_factor_enabled = false;
  bool terms_accepted = false;
  static constexpr std::string_view kRecordName = "ServiceUser";
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &ServiceUser::id),
                      rec::field("username", &ServiceUser::username),
                      rec::field("email", &ServiceUser::email),
                      rec::field("guideTour", &ServiceUser::guide_tour),
                      rec::field("writingLevel", &ServiceUser::writing_level),
                      rec::field("writingLang", &ServiceUser::writing_lang),
                      rec::field("publishedBooks", &ServiceUser::published_books),
                      rec::field("twoFactorEnabled", &ServiceUser::two_factor_enabled),
                      rec::field("termsAccepted", &ServiceUser::terms_accepted)};
  }
};

// The request's account, or the answer to give instead.
std::expected<accounts::Account, Response> current_account(const Request& r) {
  auto a = accounts::find_signed_in(r.author->id);
  if (!a) return std::unexpected(error_response(500, r, kServiceError));
  if (!*a) return std::unexpected(error_response(404, r, kUserNotFound));
  return std::move(**a);
}

bool terms_accepted(const accounts::Account& a) {
  return a.terms_version && *a.terms_version == config().terms_version;
}

Response user_infos(Request& r) {
  auto a = current_account(r);
  if (!a) return a.error();
  ServiceUser u;
  u.id = a->id;
  u.username = a->username;
  u.email = a->email;
  u.guide_tour = nlohmann::json::parse(a->guide_tour, nullptr, false);
  if (!u.guide_tour.is_array()) u.guide_tour = nlohmann::json::array();
  u.writing_level = a->writing_level;
  u.writing_lang = a->writing_lang;
  u.published_books = a->published_books;
  u.two_factor_enabled = a->totp_wrapped.has_value();
  u.terms_accepted = terms_accepted(*a);
  return json_response(rec::to_json(u));
}

Response terms_accepted_route(Request& r) {
  auto a = current_account(r);
  if (!a) return a.error();
  return json_response(terms_accepted(*a) ? "true" : "false");
}

Response terms_version(Request&) {
  return json_response("{\"version\":" + json_string(config().terms_version) + "}");
}

Response terms_accept(Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  // The version as user/terms/version answers it: the text, or the object holding it.
  nlohmann::json v = body->value("version", nlohmann::json());
  if (v.is_object()) v = v.value("version", nlohmann::json());
  if (!v.is_string() || v.get<std::string>() != config().terms_version) {
    return error_response(400, r, kTermsVersion);
  }
  if (!accounts::set_terms_version(r.author->id, config().terms_version)) {
    return error_response(500, r, kServiceError);
  }
  return json_true();
}

Response tour_done(Request& r) {
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  std::string tour = field(*body, "tour");
  if (tour.empty() || tour.size() > 100) return error_response(400, r, kMissingFields);
  auto a = current_account(r);
  if (!a) return a.error();
  auto list = nlohmann::json::parse(a->guide_tour, nullptr, false);
  if (!list.is_array()) list = nlohmann::json::array();
  bool present = false;
  for (const auto& e : list) present = present || (e.is_object() && e.contains(tour));
  // A tour is recorded once, by name; the names an author may record are limited in number
  // and in pace.
  if (present) return json_true();
  auto recent = accounts::tour_logs_after(a->id, helpers::now_unix() - 3600);
  if (!recent) return error_response(500, r, kServiceError);
  if (static_cast<int64_t>(list.size()) >= config().tours_per_author || *recent >= config().tours_per_hour)
    return error_response(429, r, kTooManyRecords);
  list.push_back({{tour, true}});
  if (!accounts::set_guide_tour(a->id, json::dump(list))) return error_response(500, r, kServiceError);
  std::string platform = field(*body, "plateforme");
  if (platform.empty()) platform = r.param("plateforme").value_or("");
  (void)accounts::store_tour_log(a->id, tour, platform.substr(0, 100), helpers::now_unix());
  return json_true();
}

Response feedback(Request& r) {
  if (r.body.size() > config().feedback_max_bytes) return error_response(413, r, kTooLarge);
  auto body = object_body(r);
  if (!body) return error_response(400, r, kInvalidRequest);
  std::string subject = field(*body, "subject"), message = field(*body, "message");
  auto blank = [](const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; };
  if (blank(subject) || blank(message)) return error_response(400, r, kFeedbackMissing);
  const int64_t now = helpers::now_unix();
  auto recent = accounts::feedback_after(r.author->id, now - 3600);
  if (!recent) return error_response(500, r, kServiceError);
  if (*recent >= config().feedback_per_hour) return error_response(429, r, kTooManyRecords);
  if (!accounts::store_feedback(r.author->id, subject, message, now, config().feedback_per_author)) {
    return error_response(500, r, kServiceError);
  }
  return json_true();
}

Response changelog_latest(Request& r) {
  std::string product = r.param("product").value_or("");
  auto it = config().changelog.find(product);
  if (it == config().changelog.end()) return json_response("null");
  return json_response(json::dump(it->second));
}

// Kept as received (size-capped, JSON only), never run or shown as a page.
Response crash_report(Request& r) {
  if (r.body.size() > config().crash_report_max_bytes) return error_response(413, r, kTooLarge);
  auto body = json_body(r);
  if (!body || !body->is_object()) return error_response(400, r, kInvalidRequest);
  if (!accounts::store_crash_report(json::dump(*body), r.remote_address, helpers::now_unix(),
                                    config().crash_report_quota_bytes)) {
    return error_response(500, r, kServiceError);
  }
  return json_true();
}

}  // namespace

void register_core_routes() {
  add_route("POST", "login", Access::Public, login);
  add_route("POST", "twofactor/validate", Access::PendingToken, twofactor_validate);
  add_route("POST", "twofactor/recovery-codes/validate", Access::PendingToken, recovery_validate);
  for (const char* p : {"google", "facebook", "apple"}) {
    add_route("POST", std::string("auth/") + p, Access::Public, social_route(p));
  }
  add_route("POST", "register/pre", Access::Public, register_pre);
  add_route("POST", "register/verify-code", Access::Public, register_verify);
  add_route("POST", "user/email-check", Access::Public, email_check);
  add_route("POST", "user/verify-code", Access::Public, verify_code);
  add_route("POST", "password/reset", Access::Public, password_reset);
  add_route("POST", "logout", Access::Author, logout);
  add_route("POST", "logout/all", Access::Author, logout_all);
  add_route("GET", "user/infos", Access::Author, user_infos);
  add_route("GET", "user/terms/accepted", Access::Author, terms_accepted_route);
  add_route("GET", "user/terms/version", Access::Author, terms_version);
  add_route("POST", "user/terms/accept", Access::Author, terms_accept);
  add_route("POST", "logs/tour", Access::Author, tour_done);
  add_route("POST", "feedback", Access::Author, feedback, {config().feedback_max_bytes});
  add_route("GET", "changelog/latest", Access::Public, changelog_latest);
  add_route("POST", "crash-report", Access::Public, crash_report, {config().crash_report_max_bytes});
}

}  // namespace pennox::service
