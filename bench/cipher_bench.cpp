// The key cipher against OpenSSL doing the same work: zoEncKey of short
// texts against DES_set_key_unchecked, DES_ecb_encrypt per block and hex
// output; the block cipher's buffer function on 1 MiB against
// DES_ecb_encrypt over the same bytes, block by block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/des.h"
#include "ratio.h"
#include "zudiri.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

namespace {

// 1 << 20 is 1,048,576 bytes, a multiple of 8, so openssl_ecb enciphers 131,072 whole blocks and
// then one block that is pure padding.
constexpr int32_t kSize = 1 << 20;
// Both sides get these same 8 bytes; OpenSSL loads them with DES_set_key_unchecked, which does no
// parity or weak-key check.
const uint8_t kKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

// Deterministic lowercase letters: index 0 gives 7, 'h', and index 1 gives (131 + 7) % 26 = 8,
// 'i'. No byte is zero, so c_str() and strlen later see the whole text.
std::vector<uint8_t> text(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>('a' + (i * 131 + 7) % 26);
  return bytes;
}

// Enciphers `in` padded as ours pads, block by block, into `out`.
void openssl_ecb(DES_key_schedule &schedule, const uint8_t *in, size_t size, uint8_t *out) {
  // whole is size rounded down to a multiple of 8: 20 gives 16, while 16, 64 and 1000 stay as they
  // are.
  size_t whole = size - size % 8;
  for (size_t at = 0; at < whole; at += 8)
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock *>(const_cast<uint8_t *>(in + at)),
                    reinterpret_cast<DES_cblock *>(out + at), &schedule, DES_ENCRYPT);
  // The final block is always written: the 0 to 7 leftover bytes, zeros, then the leftover count
  // in byte 7. Size 20 gives 4 bytes, three zeros and 4; a multiple of 8 gives seven zeros and 0.
  DES_cblock last = {0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(last, in + whole, size - whole);
  last[7] = static_cast<unsigned char>(size % 8);
  DES_ecb_encrypt(&last, reinterpret_cast<DES_cblock *>(out + whole), &schedule, DES_ENCRYPT);
}

void BM_CryptBuffer(benchmark::State &state) {
  std::vector<uint8_t> in = text(kSize);
  std::vector<uint8_t> out(static_cast<size_t>(zudiri::des::padded_length(kSize)));
  for (auto _ : state) {
    int32_t length = 0;
    // The output length is not read, and only the 1 MiB of input counts toward the bytes
    // processed.
    zudiri::des::crypt_buffer(in.data(), kSize, kKey, zudiri::des::kEncipher, out.data(), &length);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_OpenSslDesEcb(benchmark::State &state) {
  std::vector<uint8_t> in = text(kSize);
  std::vector<uint8_t> out(static_cast<size_t>(zudiri::des::padded_length(kSize)));
  for (auto _ : state) {
    DES_key_schedule schedule;
    DES_cblock key;
    std::copy(std::begin(kKey), std::end(kKey), key);
    // The schedule is rebuilt inside the loop, so key setup is timed on every pass, just as
    // crypt_buffer is handed the raw key on every call.
    DES_set_key_unchecked(&key, &schedule);
    openssl_ecb(schedule, in.data(), in.size(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_EncKey(benchmark::State &state) {
  std::vector<uint8_t> bytes = text(static_cast<size_t>(state.range(0)));
  std::string plain(bytes.begin(), bytes.end());
  char hex[4096];
  for (auto _ : state) {
    zoEncKey(plain.c_str(), hex, sizeof hex - 1);
    benchmark::DoNotOptimize(hex);
  }
}

void BM_OpenSslEncKey(benchmark::State &state) {
  std::vector<uint8_t> bytes = text(static_cast<size_t>(state.range(0)));
  std::string plain(bytes.begin(), bytes.end());
  char hex[4096];
  uint8_t cipher[2048];
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (auto _ : state) {
    size_t n = std::strlen(plain.c_str());
    DES_key_schedule schedule;
    DES_cblock key;
    std::copy(std::begin(kKey), std::end(kKey), key);
    DES_set_key_unchecked(&key, &schedule);
    openssl_ecb(schedule, reinterpret_cast<const uint8_t *>(plain.data()), n, cipher);
    // Padding always adds 1 to 8 bytes: 16 gives 24 and 1000 gives 1008, the same blocks
    // openssl_ecb writes.
    size_t length = n + 8 - n % 8;
    for (size_t i = 0; i < length; ++i) {
      // High nibble first, in uppercase digits; 1008 cipher bytes make 2016 characters, within
      // hex.
      hex[2 * i] = kDigits[cipher[i] >> 4];
      hex[2 * i + 1] = kDigits[cipher[i] & 0x0F];
    }
    hex[2 * length] = '\0';
    benchmark::DoNotOptimize(hex);
  }
}

BENCHMARK(BM_CryptBuffer);
BENCHMARK(BM_OpenSslDesEcb);
BENCHMARK(BM_EncKey)->Arg(16)->Arg(64)->Arg(1000);
BENCHMARK(BM_OpenSslEncKey)->Arg(16)->Arg(64)->Arg(1000);

}  // namespace

int main(int argc, char **argv) {
  // A target of 1.0 asks that ours take no longer than OpenSSL; run returns 0 whether or not a
  // target is met.
  return zudiri_bench::run(argc, argv,
                           {{"BM_CryptBuffer", "BM_OpenSslDesEcb", 1.0},
                            {"BM_EncKey/16", "BM_OpenSslEncKey/16", 1.0},
                            {"BM_EncKey/64", "BM_OpenSslEncKey/64", 1.0},
                            {"BM_EncKey/1000", "BM_OpenSslEncKey/1000", 1.0}});
}
