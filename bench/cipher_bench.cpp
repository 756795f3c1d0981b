// The block cipher's buffer function on 1 MiB against OpenSSL's
// DES_ecb_encrypt over the same bytes, block by block.
#include <cstdint>
#include <vector>

#include "cipher/des.h"
#include "ratio.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

namespace {

constexpr int32_t kSize = 1 << 20;
const uint8_t kKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

std::vector<uint8_t> text() {
  std::vector<uint8_t> bytes(kSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

void BM_CryptBuffer(benchmark::State &state) {
  std::vector<uint8_t> in = text();
  std::vector<uint8_t> out(static_cast<size_t>(zudiri::des::padded_length(kSize)));
  for (auto _ : state) {
    int32_t length = 0;
    zudiri::des::crypt_buffer(in.data(), kSize, kKey, zudiri::des::kEncipher, out.data(), &length);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_OpenSslDesEcb(benchmark::State &state) {
  std::vector<uint8_t> in = text();
  // Same work as ours: copy into the output, the padding block, then ECB.
  std::vector<uint8_t> out(static_cast<size_t>(zudiri::des::padded_length(kSize)));
  for (auto _ : state) {
    DES_key_schedule schedule;
    DES_cblock key;
    std::copy(std::begin(kKey), std::end(kKey), key);
    DES_set_key_unchecked(&key, &schedule);
    for (size_t at = 0; at < out.size(); at += 8) {
      auto block = reinterpret_cast<DES_cblock *>(out.data() + at);
      if (at < in.size()) {
        DES_ecb_encrypt(reinterpret_cast<const_DES_cblock *>(in.data() + at), block, &schedule,
                        DES_ENCRYPT);
      } else {
        DES_cblock pad = {0, 0, 0, 0, 0, 0, 0, 0};
        DES_ecb_encrypt(&pad, block, &schedule, DES_ENCRYPT);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

BENCHMARK(BM_CryptBuffer);
BENCHMARK(BM_OpenSslDesEcb);

}  // namespace

int main(int argc, char **argv) {
  return zudiri_bench::run(argc, argv, {{"BM_CryptBuffer", "BM_OpenSslDesEcb", 1.5}});
}
