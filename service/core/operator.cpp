/*
 * Parses and carries out the operator's two command lines, one managing accounts and one copying
 * the data folder. Both collect options into a map, have check_data_owner compare the user with
 * the folder's owner, then load the configuration, in that order. The account command next opens
 * the storage and either creates an account, changes an address, or looks one account up for the
 * remaining verbs. Failures go through fail_with and end with status 1, while missing basic
 * arguments print the help and end with 2.
 */
#include "service/core/operator.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "helpers/json_writer.h"
#include "service/core/accounts.h"
#include "service/core/auth.h"
#include "service/core/backup.h"
#include "service/core/key_store.h"
#include "service/core/passwords.h"
#include "service/core/service.h"
#include "service/core/totp.h"

namespace pennox::service {

namespace {

constexpr const char* kHelp = R"(Usage: ostrane-service account --data DIR [--config FILE] [--master-key FILE] VERB OPTIONS

Run it as the user the service runs as, the owner of DIR: as anyone else it refuses, since the
files it would make (an author's key) would be that other user's, which the service cannot read.

An account is named by --email E (the address as it is stored, or any spelling of it) or by
--id ID (its id, as show prints it).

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
  set-email --id ID --email E
                         change the account's address (it must not be another account's)
)";

constexpr const char* kBackupHelp = R"(Usage: ostrane-service backup --data DIR [--config FILE] --to DEST

Writes a consistent copy of the data folder DIR into DEST (a new or empty folder), while the
service runs or not: each SQLite store (accounts.db, every author's stores) through SQLite's
VACUUM INTO (a snapshot of its last commit), the wrapped author keys, service.json, and
master.key when the master key is kept in DIR. Run it as the owner of DIR. To restore, stop the
service and put DEST in the place of DIR (with the master key it was made with).
)";

int fail_with(const std::string& message) {
  std::cerr << message << "\n";
  return 1;
}

// Works byte by byte: a space (0x20) becomes %20, a colon (0x3A) becomes %3A, and a two-byte UTF-8
// letter becomes two such groups. Bytes are read as unsigned char because std::isalnum is
// undefined for negative values and the shift must give an index from 0 to 15.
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

// The operator's commands run as the data folder's owner: what they write (an author's key, the
// accounts directory's journal) must stay readable by the service.
Status check_data_owner(const std::filesystem::path& data) {
  struct stat st{};
  if (::stat(data.c_str(), &st) != 0) return {};  // made by this user, then
  if (st.st_uid == ::geteuid()) return {};
  std::string owner = std::to_string(st.st_uid);
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  // getpwuid_r can succeed without finding an entry, leaving found null, so both are tested;
  // otherwise the message keeps the numeric user id.
  if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) == 0 && found) owner = found->pw_name;
  return fail(AppError::validation("The data folder " + data.string() + " belongs to " + owner +
                                   ": run this command as that user (for example: sudo -u " + owner +
                                   " ostrane-service ...), so that the files it writes stay the service's."));
}

}  // namespace

int run_backup_command(int argc, char** argv) {
  std::map<std::string, std::string> opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kBackupHelp;
      return 0;
    }
    // Help aside, each argument here is an option with a value, so a bare word and an option at
    // the end of the line are both refused.
    if (!a.starts_with("--") || i + 1 >= argc) return fail_with("unexpected argument " + a + "\n" + kBackupHelp);
    opt[a.substr(2)] = argv[++i];
  }
  if (!opt.count("data") || !opt.count("to")) {
    std::cerr << kBackupHelp;
    return 2;
  }
  if (auto ok = check_data_owner(opt["data"]); !ok) return fail_with(ok.error().message());
  auto cfg = load_config(opt["data"], opt.count("config") ? std::optional<std::filesystem::path>(opt["config"])
                                                          : std::nullopt);
  if (!cfg) return fail_with(cfg.error().message());
  ::umask(077);
  // The mask set just before must precede the copy: files it creates get no permissions for group
  // or others (a requested 0666 becomes 0600).
  auto done = take_backup(*cfg, opt["to"]);
  if (!done) return fail_with(done.error().message());
  std::cout << "stores: " << done->stores << "\nkeys: " << done->keys << "\n";
  if (!done->master_key_copied) {
    std::cout << "the master key (" << cfg->master_key_file.string()
              << ") is not in the backup: keep it apart, it is needed to restore\n";
  }
  return 0;
}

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
    // Tested before the general case because it takes no value; there it would swallow the next
    // argument.
    if (a == "--password-stdin") {
      password_stdin = true;
    } else if (a.starts_with("--")) {
      if (i + 1 >= argc) return fail_with(a + " needs a value");
      opt[a.substr(2)] = argv[++i];
    } else if (verb.empty()) {
      // The first word that is neither an option nor an option's value is the verb, so it may
      // stand before, between or after the options.
      verb = a;
    } else {
      return fail_with("unexpected argument " + a + "\n" + kHelp);
    }
  }
  if (!opt.count("data") || verb.empty()) {
    std::cerr << kHelp;
    return 2;
  }
  if (auto ok = check_data_owner(opt["data"]); !ok) return fail_with(ok.error().message());
  auto cfg = load_config(opt["data"], opt.count("config") ? std::optional<std::filesystem::path>(opt["config"])
                                                          : std::nullopt);
  if (!cfg) return fail_with(cfg.error().message());
  // The key file given on the command line must replace the configured one before open_storage,
  // which is handed the configuration by move; cfg must not be read after that.
  if (opt.count("master-key")) cfg->master_key_file = opt["master-key"];
  if (auto ok = open_storage(std::move(*cfg)); !ok) return fail_with(ok.error().message());
  // operator[] adds an empty entry when --email is absent, so below this line test email.empty(),
  // not opt.count.
  std::string email = opt["email"];
  // An id can stand in for the address, except for create, which has no account to look up yet.
  // set-email passes here with an id alone and makes its own check for both.
  if (email.empty() && !(opt.count("id") && verb != "create")) return fail_with("--email is required");

  if (verb == "create") {
    if (!password_stdin) return fail_with("create needs --password-stdin");
    std::string password;
    // The address and the password meet the bounds registration holds them to.
    if (!accounts::plausible_email(accounts::normal_email(email)))
      return fail_with("not an e-mail address an account may have");
    // The address is checked before this read, so a refused one ends the command without waiting
    // for input. getline takes the first line and drops its newline, which therefore never counts
    // as part of the password.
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

  // Handled ahead of the common lookup because --email carries the new address here; the account
  // is named by --id alone.
  if (verb == "set-email") {
    if (!opt.count("id") || email.empty()) return fail_with("set-email needs --id and --email");
    if (auto ok = accounts::set_email(opt["id"], email); !ok) return fail_with(ok.error().message());
    std::cout << "email: " << accounts::normal_email(email) << "\n";
    return 0;
  }

  // When both are given, the id decides and the address is not compared with it. The result has
  // two layers: an error when the lookup failed, an empty optional when it worked but matched no
  // account.
  auto found = opt.count("id") ? accounts::find_by_id(opt["id"]) : accounts::find_by_email(email);
  if (!found) return fail_with(found.error().message());
  if (!*found) return fail_with("no account for " + (opt.count("id") ? opt["id"] : email));
  const accounts::Account& a = **found;

  // Stores the wrapped secret, then the digests of the codes, then ends the sign-ins, and prints
  // once all three have succeeded. The store receives no plain codes, so this output is the
  // operator's one chance to note them.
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
    // The field name and value are judged by set_operator_field; the test above asks only that
    // both options are present, so an empty value is passed on.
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
    // Account values go through write_string to be quoted and escaped; the wrapped secret is
    // reduced to true or false and is not printed.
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
  // Verbs are compared one by one, so an unknown one is reported only after the storage has opened
  // and the account has been found.
  return fail_with("unknown verb " + verb + "\n" + kHelp);
}

}  // namespace pennox::service
