/*
 * Encrypts each author's key under one master key and keeps it in a file per author, with a cache
 * of clear keys in front. KeyStore::open loads or creates the master key, and check_master can
 * then test it against a wrapped value or the stored files. Reads and writes pass through
 * wrap_secret and unwrap_secret with the author id as associated data, so a key file renamed to
 * another author's id does not open. The mutex guards only the cache; the master key and folder
 * path stay fixed between construction and destruction and are read without it.
 */
#include "service/core/key_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>

#include "helpers/encoding.h"
#include "platform/random.h"
#include "service/core/files.h"

namespace pennox::service {

namespace fs = std::filesystem;

namespace {

// Both sizes are in bytes and fix the stored layout: changing either makes values already wrapped
// unreadable.
constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The id becomes a file name, so '/' and '.' are refused and file_of cannot lead out of the keys
// folder. The cast matters because isalnum is undefined for negative char values.
bool valid_author_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  }
  return true;
}

}  // namespace

// A 32-byte secret gives 12 + 32 + 16 = 60 bytes, so 120 hex digits and 123 characters with the
// prefix. The nonce is drawn afresh on each call, as GCM loses its protection when one repeats
// under the same key. The key must hold 32 bytes.
std::string wrap_secret(const std::vector<unsigned char>& key, std::string_view clear,
                        std::string_view associated) {
  std::vector<uint8_t> out(kNonce + clear.size() + kTag);
  platform::fill_random(std::span<uint8_t>(out.data(), kNonce));
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // No nonce length is set because 12 bytes is GCM's default.
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data());
  // A null output marks the input as associated data: it is authenticated but not stored, so the
  // caller must give the same value again to unwrap.
  EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(associated.data()),
                    static_cast<int>(associated.size()));
  EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &len,
                    reinterpret_cast<const uint8_t*>(clear.data()), static_cast<int>(clear.size()));
  // In GCM this adds no bytes but completes the tag, so it must come before the tag is fetched.
  EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + len, &len);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + kNonce + clear.size());
  return "v1:" + helpers::hex_encode(out);
}

Result<std::string> unwrap_secret(const std::vector<unsigned char>& key, std::string_view wrapped,
                                  std::string_view associated) {
  auto bad = [] { return fail(AppError::encryption("Wrapped key is damaged")); };
  if (!wrapped.starts_with("v1:")) return bad();
  auto bytes = helpers::hex_decode(wrapped.substr(3));
  // Exactly 28 bytes is accepted: that is an empty secret, with n = 0.
  if (!bytes || bytes->size() < kNonce + kTag) return bad();
  size_t n = bytes->size() - kNonce - kTag;
  std::string clear(n, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes->data());
  EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(associated.data()),
                    static_cast<int>(associated.size()));
  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(clear.data()), &len,
                    bytes->data() + kNonce, static_cast<int>(n));
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, bytes->data() + kNonce + n);
  // The decrypted bytes are unauthenticated until this call has compared the tag set just above,
  // so nothing is returned before it. A wrong key, other associated data and altered bytes all
  // give the same error.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(clear.data()) + len, &len) != 1) {
    return bad();
  }
  return clear;
}

KeyStore::KeyStore(std::vector<unsigned char> master, fs::path keys_dir)
    : master_(std::move(master)), keys_dir_(std::move(keys_dir)) {}

KeyStore::~KeyStore() {
  // OPENSSL_cleanse is used because a plain memset before the memory is freed may be optimised
  // away.
  OPENSSL_cleanse(master_.data(), master_.size());
  for (auto& [id, key] : cache_) OPENSSL_cleanse(key.data(), key.size());
}

Result<std::unique_ptr<KeyStore>> KeyStore::open(const fs::path& master_key_file, fs::path keys_dir,
                                                 bool create) {
  std::error_code ec;
  if (!fs::exists(master_key_file, ec)) {
    if (!create) return fail(AppError::io("Master key file not found: " + master_key_file.string()));
    auto key = platform::random_bytes<32>();
    std::string text = helpers::hex_encode(key) + "\n";
    OPENSSL_cleanse(key.data(), key.size());
    TRY(write_private_file(master_key_file, text));
    OPENSSL_cleanse(text.data(), text.size());
  }
  // A key just created is read back too, so a first start passes the same checks as later ones.
  std::string text = TRY(read_file(master_key_file));
  // Allows for the newline written above and for line ends or spaces an editor leaves; leading
  // blanks are not removed.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  auto bytes = helpers::hex_decode(text);
  OPENSSL_cleanse(text.data(), text.size());
  if (!bytes || bytes->size() != 32) {
    return fail(AppError::validation("Master key file must hold 64 hexadecimal digits: " +
                                     master_key_file.string()));
  }
  // Comes after the key check, so a malformed master key creates no keys folder.
  TRY(make_folder(keys_dir));
  std::vector<unsigned char> master(bytes->begin(), bytes->end());
  OPENSSL_cleanse(bytes->data(), bytes->size());
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<KeyStore>(new KeyStore(std::move(master), std::move(keys_dir)));
}

// Goes by the extension alone and opens nothing; a missing folder gives false.
bool KeyStore::holds_keys(const fs::path& keys_dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(keys_dir, ec)) {
    if (e.path().extension() == ".key") return true;
  }
  return false;
}

Status KeyStore::check_master(const std::optional<std::string>& check, std::string_view associated,
                              const fs::path& master_key_file) const {
  auto refuse = [&] {
    return fail(AppError::encryption(
        "The master key file " + master_key_file.string() + " does not open the authors' keys in " +
        keys_dir_.string() + ": put back the master key they were made with."));
  };
  // When a check value is given it decides alone, and the stored keys are not looked at.
  if (check) {
    auto clear = unwrap_secret(master_, *check, associated);
    if (!clear) return refuse();
    OPENSSL_cleanse(clear->data(), clear->size());
    return {};
  }
  // No check value yet: the master key is right when one stored key opens; one damaged or
  // unreadable key alone tells nothing.
  bool read_any = false, opened = false;
  open_each_key([&](const std::string&, const fs::path&, KeyOpening how) {
    read_any = read_any || how != KeyOpening::Unreadable;
    opened = opened || how == KeyOpening::Opened;
    return !opened;
  });
  // An empty folder, or one where no file could be read, passes. With one damaged and one opened
  // key it passes as well; with files read but none opened it refuses.
  return read_any && !opened ? refuse() : Status{};
}

// The file's stem serves as both author id and associated data. Leftovers such as "a.key.tmp-…"
// have another extension and are skipped, as are names that are not valid ids.
template <class F>
void KeyStore::open_each_key(F&& visit) const {
  std::error_code ec;
  size_t seen = 0;
  for (fs::directory_iterator it(keys_dir_, ec), end; !ec && it != end && seen < 1'000'000; it.increment(ec), ++seen) {
    std::string id = it->path().stem().string();
    if (it->path().extension() != ".key" || !valid_author_id(id)) continue;
    auto wrapped = read_file(it->path());
    auto clear = wrapped ? unwrap_secret(master_, *wrapped, id) : Result<std::string>(fail(wrapped.error()));
    // Only the outcome is wanted, so the clear key is wiped before the visitor runs.
    if (clear) OPENSSL_cleanse(clear->data(), clear->size());
    KeyOpening how = !wrapped ? KeyOpening::Unreadable : clear ? KeyOpening::Opened : KeyOpening::Damaged;
    if (!visit(id, it->path(), how)) return;
  }
}

std::vector<std::pair<std::string, std::string>> KeyStore::unopened_keys() const {
  std::vector<std::pair<std::string, std::string>> out;
  open_each_key([&](const std::string& id, const fs::path& file, KeyOpening how) {
    if (how == KeyOpening::Unreadable) out.emplace_back(id, "cannot read " + file.string());
    if (how == KeyOpening::Damaged) out.emplace_back(id, "the file " + file.string() + " is damaged");
    // Unlike check_master, goes on after a key that opens, so that the list covers the later files
    // too.
    return true;
  });
  return out;
}

std::string KeyStore::wrap(std::string_view clear, std::string_view associated) const {
  return wrap_secret(master_, clear, associated);
}

Result<std::string> KeyStore::unwrap(std::string_view wrapped, std::string_view associated) const {
  return unwrap_secret(master_, wrapped, associated);
}

// Does not check the id; read, write and remove each do so first.
fs::path KeyStore::file_of(std::string_view author_id) const {
  return keys_dir_ / (std::string(author_id) + ".key");
}

Result<std::optional<std::string>> KeyStore::read(std::string_view author_id) {
  // An invalid id reads as "no key stored", whereas write reports it as an error.
  if (!valid_author_id(author_id)) return std::optional<std::string>();
  {
    // Shared, so cached reads run side by side, and released before the disk is touched. Two
    // threads missing the same id may both unwrap the file.
    std::shared_lock lock(mutex_);
    auto it = cache_.find(std::string(author_id));
    if (it != cache_.end()) return std::optional<std::string>(it->second);
  }
  std::error_code ec;
  fs::path file = file_of(author_id);
  // Absence is not cached, so the next call looks at the disk again.
  if (!fs::exists(file, ec)) return std::optional<std::string>();
  std::string wrapped = TRY(read_file(file));
  std::string clear = TRY(unwrap_secret(master_, wrapped, author_id));
  std::unique_lock lock(mutex_);
  cache_[std::string(author_id)] = clear;
  return std::optional<std::string>(std::move(clear));
}

Status KeyStore::write(std::string_view author_id, std::string_view key_material) {
  if (!valid_author_id(author_id)) return fail(AppError::validation("Invalid author id"));
  std::string wrapped = wrap_secret(master_, key_material, author_id);
  // Written before the lock is taken: other authors' reads do not wait for this disk sync.
  TRY(write_private_file(file_of(author_id), wrapped));
  // The cache changes only after the file write has succeeded, so a failed write never puts its
  // key in memory.
  std::unique_lock lock(mutex_);
  cache_[std::string(author_id)] = std::string(key_material);
  return {};
}

Status KeyStore::remove(std::string_view author_id) {
  if (!valid_author_id(author_id)) return {};
  {
    std::unique_lock lock(mutex_);
    cache_.erase(std::string(author_id));
  }
  std::error_code ec;
  // The folder is synced only when a file was really removed; removing an author without a key
  // succeeds.
  if (fs::remove(file_of(author_id), ec)) TRY(sync_folder(keys_dir_));
  return {};
}

}  // namespace pennox::service
