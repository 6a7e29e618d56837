#include "service/core/operator.h"

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "helpers/json_writer.h"
#include "service/core/accounts.h"
#include "service/core/auth.h"
#include "service/core/key_store.h"
#include "service/core/passwords.h"
#include "service/core/service.h"
#include "service/core/totp.h"

namespace pennox::service {

namespace {

constexpr const char* kHelp = R"(Usage: ostrane-service account --data DIR [--config FILE] [--master-key FILE] VERB OPTIONS

Verbs:
  create --email E --username U --password-stdin
                         create a verified account; the password is read from standard input
  enrol-2fa --email E    turn two-factor verification on: prints the TOTP secret (base32), its
                         otpauth:// address and ten recovery codes, replacing earlier ones;
                         ends every sign-in of the account
  disable-2fa --email E  turn two-factor verification off; ends every sign-in of the account
  set --email E --field F --value V
                         set a field no endpoint sets: writingLevel, writingLang, publishedBooks
                         (integers or "null"; writingLang a text or "null"), username
  revoke --email E       end every sign-in of the account
  show --email E         print the account (no secret)
)";

int fail_with(const std::string& message) {
  std::cerr << message << "\n";
  return 1;
}

std::string uri_escape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

int run_account_command(int argc, char** argv) {
  std::map<std::string, std::string> opt;
  std::string verb;
  bool password_stdin = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (a == "--password-stdin") {
      password_stdin = true;
    } else if (a.starts_with("--")) {
      if (i + 1 >= argc) return fail_with(a + " needs a value");
      opt[a.substr(2)] = argv[++i];
    } else if (verb.empty()) {
      verb = a;
    } else {
      return fail_with("unexpected argument " + a + "\n" + kHelp);
    }
  }
  if (!opt.count("data") || verb.empty()) {
    std::cerr << kHelp;
    return 2;
  }
  auto cfg = load_config(opt["data"], opt.count("config") ? std::optional<std::filesystem::path>(opt["config"])
                                                          : std::nullopt);
  if (!cfg) return fail_with(cfg.error().message());
  if (opt.count("master-key")) cfg->master_key_file = opt["master-key"];
  if (auto ok = open_storage(std::move(*cfg)); !ok) return fail_with(ok.error().message());
  std::string email = opt["email"];
  if (email.empty()) return fail_with("--email is required");

  if (verb == "create") {
    if (!password_stdin) return fail_with("create needs --password-stdin");
    std::string password;
    // The address and the password meet the bounds registration holds them to.
    if (!accounts::plausible_email(accounts::normal_email(email)))
      return fail_with("not an e-mail address an account may have");
    std::getline(std::cin, password);
    if (!accounts::password_within_bounds(password))
      return fail_with("the password needs 8 characters to 256 bytes");
    auto hash = passwords::hash(password);
    if (!hash) return fail_with("password hashing failed");
    std::string username = opt.count("username") ? opt["username"] : email.substr(0, email.find('@'));
    auto a = accounts::create_author(email, username, *hash);
    if (!a) return fail_with(a.error().message());
    std::cout << "id: " << a->id << "\n";
    return 0;
  }

  auto found = accounts::find_by_email(email);
  if (!found) return fail_with(found.error().message());
  if (!*found) return fail_with("no account for " + email);
  const accounts::Account& a = **found;

  if (verb == "enrol-2fa") {
    std::string secret = totp::new_secret();
    if (auto ok = accounts::set_totp(a.id, key_store().wrap(secret, "totp:" + a.id)); !ok) {
      return fail_with(ok.error().message());
    }
    auto codes = totp::new_recovery_codes(10);
    std::vector<std::string> digests;
    for (const auto& c : codes) digests.push_back(auth::code_digest(c));
    if (auto ok = accounts::replace_recovery_codes(a.id, digests); !ok) {
      return fail_with(ok.error().message());
    }
    // Sign-ins made without the second factor end with its arrival.
    if (auto ok = auth::revoke_account_tokens(a.id); !ok) return fail_with(ok.error().message());
    std::string b32 = totp::base32(secret);
    std::cout << "secret: " << b32 << "\n";
    std::cout << "uri: otpauth://totp/" << uri_escape("Ostrane Pennox:" + a.email) << "?secret=" << b32
              << "&issuer=" << uri_escape("Ostrane Pennox") << "\n";
    std::cout << "recovery codes:\n";
    for (const auto& c : codes) std::cout << c << "\n";
    return 0;
  }
  if (verb == "disable-2fa") {
    if (auto ok = accounts::set_totp(a.id, std::nullopt); !ok) return fail_with(ok.error().message());
    (void)accounts::replace_recovery_codes(a.id, {});
    if (auto ok = auth::revoke_account_tokens(a.id); !ok) return fail_with(ok.error().message());
    return 0;
  }
  if (verb == "set") {
    if (!opt.count("field") || !opt.count("value")) return fail_with("set needs --field and --value");
    if (auto ok = accounts::set_operator_field(a.id, opt["field"], opt["value"]); !ok) {
      return fail_with(ok.error().message());
    }
    return 0;
  }
  if (verb == "revoke") {
    if (auto ok = auth::revoke_account_tokens(a.id); !ok) return fail_with(ok.error().message());
    return 0;
  }
  if (verb == "show") {
    std::string out = "{\"id\":";
    json::write_string(out, a.id);
    out += ",\"email\":";
    json::write_string(out, a.email);
    out += ",\"username\":";
    json::write_string(out, a.username);
    out += ",\"twoFactorEnabled\":";
    out += a.totp_wrapped ? "true" : "false";
    out += "}";
    std::cout << out << "\n";
    return 0;
  }
  return fail_with("unknown verb " + verb + "\n" + kHelp);
}

}  // namespace pennox::service
