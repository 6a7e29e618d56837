// Field encryption and decryption beside plain OpenSSL EVP AES-256-CBC on the same text, in the
// same run. Ours includes what a field costs end to end: key-material decoding (per-field helper
// only), a fresh IV, padding, hexadecimal, allocation and, on reading, the UTF-8 check. The raw
// side is one EVP context per message with the key set up, binary output, no hex.
// Counters: ratio = raw time / our time (1.0 = as fast as raw), raw_MBps and our bytes/s.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <string>
#include <vector>

#include "helpers/crypto.h"
#include "helpers/encoding.h"
#include "helpers/field_cipher.h"

namespace {

using pennox::helpers::FieldCipher;
using Clock = std::chrono::steady_clock;

// Fixed key material, computed and encoded once, so every run and both sides of a comparison work
// with the same key. The values wrap at 256: byte 36 is 255 and byte 37 is 6.
const std::string& material() {
  static const std::string m = [] {
    std::vector<uint8_t> b(96);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return pennox::helpers::base64_encode(b);
  }();
  return m;
}

// Chapter-like text: French prose, mostly ASCII with accented letters.
std::string chapter_text(size_t size) {
  static const std::string kProse =
      "Élodie referma la porte derrière elle et resta un long moment immobile, à écouter la pluie "
      "tomber sur le toit de l'auberge. « Demain, nous partirons avant l'aube », murmura-t-elle. ";
  std::string out;
  while (out.size() < size) out += kProse;
  // The cut may fall inside an accented letter. At 32 bytes the text ends just after a whole "è";
  // at 31 it would keep half of it, which is dropped and replaced by a full stop, so the size
  // stays exact and the text valid.
  out.resize(size);
  while (!pennox::helpers::is_valid_utf8(out)) out.pop_back();  // don't cut a character in two
  while (out.size() < size) out.push_back('.');
  return out;
}

// The baseline cipher. It keeps its output buffer between runs, so only the first run has to
// allocate it.
struct Raw {
  unsigned char key[32];
  unsigned char iv[16];
  std::vector<unsigned char> out;
  Raw() {
    auto k = pennox::helpers::decode_field_key(material()).value();
    std::copy(k.bytes().begin(), k.bytes().end(), key);
    // A constant IV is enough for timing encryption. The decryption benchmarks overwrite it with
    // the IV of the field they read.
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<unsigned char>(i);
  }
  size_t run(bool encrypt, const unsigned char* in, size_t n) {
    // CBC padding adds 1 to 16 bytes, so 32 bytes of text become 48. The same margin covers
    // decryption, where OpenSSL may also need a block more than the input.
    out.resize(n + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
    EVP_CipherUpdate(ctx, out.data(), &len, in, static_cast<int>(n));
    // The final call writes the last block after what the update produced, so the result's size is
    // the sum: 32 + 16 for a text of 32 bytes.
    EVP_CipherFinal_ex(ctx, out.data() + len, &fin);
    EVP_CIPHER_CTX_free(ctx);
    return static_cast<size_t>(len + fin);
  }
};

template <class Ours, class Baseline>
void compare(benchmark::State& state, size_t bytes, Ours ours, Baseline baseline) {
  double raw_seconds = 0, our_seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours();
    auto t1 = Clock::now();
    baseline();
    auto t2 = Clock::now();
    double mine = std::chrono::duration<double>(t1 - t0).count();
    // Only our side becomes the iteration's time; the baseline shows up in the counters alone.
    state.SetIterationTime(mine);
    our_seconds += mine;
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  // The baseline is on top here, so higher is better: 1 us raw against 4 us ours gives 0.25. The
  // x_raw counters of the other benchmarks divide the other way round.
  state.counters["ratio"] = raw_seconds / our_seconds;
  state.counters["raw_MBps"] = static_cast<double>(state.iterations() * bytes) / raw_seconds / 1e6;
}

void BM_EncryptField(benchmark::State& state) {
  const std::string text = chapter_text(static_cast<size_t>(state.range(0)));
  Raw raw;
  compare(
      state, text.size(),
      [&] { benchmark::DoNotOptimize(pennox::helpers::encrypt_field(text, material())); },
      [&] {
        benchmark::DoNotOptimize(
            raw.run(true, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
      });
}

void BM_EncryptBound(benchmark::State& state) {
  const std::string text = chapter_text(static_cast<size_t>(state.range(0)));
  // Built before the loop, so the key material is decoded once and not for every field as in
  // BM_EncryptField.
  FieldCipher cipher(material());
  Raw raw;
  compare(
      state, text.size(), [&] { benchmark::DoNotOptimize(cipher.encrypt(text)); },
      [&] {
        benchmark::DoNotOptimize(
            raw.run(true, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
      });
}

void BM_DecryptField(benchmark::State& state) {
  const std::string text = chapter_text(static_cast<size_t>(state.range(0)));
  const std::string field = pennox::helpers::encrypt_field(text, material()).value();
  Raw raw;
  // A stored field is 32 hexadecimal characters of IV, one separator, then the ciphertext from
  // position 33. Both parts are decoded before the loop, so the baseline starts from binary.
  const auto cipher_bytes = pennox::helpers::hex_decode(field.substr(33)).value();
  std::copy_n(pennox::helpers::hex_decode(field.substr(0, 32)).value().begin(), 16, raw.iv);
  compare(
      state, text.size(),
      [&] { benchmark::DoNotOptimize(pennox::helpers::decrypt_field(field, material())); },
      [&] { benchmark::DoNotOptimize(raw.run(false, cipher_bytes.data(), cipher_bytes.size())); });
}

void BM_DecryptBound(benchmark::State& state) {
  const std::string text = chapter_text(static_cast<size_t>(state.range(0)));
  const std::string field = pennox::helpers::encrypt_field(text, material()).value();
  FieldCipher cipher(material());
  Raw raw;
  const auto cipher_bytes = pennox::helpers::hex_decode(field.substr(33)).value();
  std::copy_n(pennox::helpers::hex_decode(field.substr(0, 32)).value().begin(), 16, raw.iv);
  compare(
      state, text.size(), [&] { benchmark::DoNotOptimize(cipher.decrypt(field)); },
      [&] { benchmark::DoNotOptimize(raw.run(false, cipher_bytes.data(), cipher_bytes.size())); });
}

// Hexadecimal alone against a plain memcpy of the same bytes (the floor of any codec).
void BM_HexCodec(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
  // 131 is odd, so every run of 256 bytes holds each byte value once and the codec meets all the
  // digits.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131);
  const std::string hex = pennox::helpers::hex_encode(data);
  std::vector<uint8_t> back(data.size());
  std::string encoded;
  std::vector<uint8_t> copy(data.size());
  compare(
      state, data.size(),
      [&] {
        // The encoder appends, so without clearing the string would grow at every iteration. One
        // iteration encodes and decodes, against a single copy in the baseline.
        encoded.clear();
        pennox::helpers::hex_encode_append(encoded, data);
        benchmark::DoNotOptimize(pennox::helpers::hex_decode_into(hex, back.data()).has_value());
        benchmark::ClobberMemory();
      },
      [&] {
        std::copy(data.begin(), data.end(), copy.begin());
        benchmark::ClobberMemory();
      });
}

void BM_HashName(benchmark::State& state) {
  const std::string name =
      state.range(0) ? "  \xC3\x89lodie de Montferrand " : "  Elodie de Montferrand ";
  for (auto _ : state) benchmark::DoNotOptimize(pennox::helpers::hash_name(name));
}

}  // namespace

// The sizes are 32 bytes, 1 KiB and 100 KiB. UseManualTime is required because compare() sets each
// iteration's time itself.
BENCHMARK(BM_EncryptField)->Arg(32)->Arg(1024)->Arg(100 * 1024)->UseManualTime();
BENCHMARK(BM_EncryptBound)->Arg(32)->Arg(1024)->Arg(100 * 1024)->UseManualTime();
BENCHMARK(BM_DecryptField)->Arg(32)->Arg(1024)->Arg(100 * 1024)->UseManualTime();
BENCHMARK(BM_DecryptBound)->Arg(32)->Arg(1024)->Arg(100 * 1024)->UseManualTime();
BENCHMARK(BM_HexCodec)->Arg(100 * 1024)->UseManualTime();
// Has no baseline and never sets an iteration time, so it uses the library's own clock.
BENCHMARK(BM_HashName)->Arg(0)->Arg(1);
