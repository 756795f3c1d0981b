// Round trips of the block cipher's buffer function and of the key encoding,
// and decoding of arbitrary hex texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/des.h"
#include "zudiri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first 8 bytes are the key, so a shorter input has no key and is skipped.
  if (size < 8) return 0;
  const uint8_t *key = data;
  std::vector<uint8_t> text(data + 8, data + size);
  const auto n = static_cast<int32_t>(text.size());

  // The cipher buffer is sized by padded_length, and enciphering must report exactly that many
  // bytes or the run aborts.
  std::vector<uint8_t> cipher(static_cast<size_t>(zudiri::des::padded_length(n)));
  int32_t length = -1;
  if (zudiri::des::crypt_buffer(text.data(), n, key, zudiri::des::kEncipher, cipher.data(),
                                &length) != 0 ||
      length != static_cast<int32_t>(cipher.size()))
    std::abort();
  std::vector<uint8_t> plain(cipher.size());
  // length is both the input count and the output here, so it must come back as n; memcmp is
  // skipped when n is 0.
  if (zudiri::des::crypt_buffer(cipher.data(), length, key, zudiri::des::kDecipher, plain.data(),
                                &length) != 0 ||
      length != n || (n > 0 && std::memcmp(plain.data(), text.data(), text.size()) != 0))
    std::abort();

  std::string secret(reinterpret_cast<const char *>(text.data()), text.size());
  secret = secret.substr(0, secret.find('\0'));
  // Two hex digits per byte plus 16 spare digits cover the padding block: 16 * (len / 8 + 1) never
  // exceeds 2 * len + 16.
  std::vector<char> hex(2 * secret.size() + 17);
  int32_t encoded = zoEncKey(secret.c_str(), hex.data(), static_cast<uint32_t>(hex.size() - 1));
  // Empty texts and texts over 2039 bytes must give -1; others must decode back under a limit of
  // exactly their length.
  if (secret.empty() || secret.size() > 2039) {
    if (encoded != -1) std::abort();
  } else {
    std::vector<char> back(secret.size() + 1);
    if (encoded != 0 ||
        zoDecKey(hex.data(), back.data(), static_cast<int32_t>(secret.size())) != 0 ||
        secret != back.data())
      std::abort();
  }

  // Any text as hex: must stay within it and its output limit.
  std::vector<char> out(secret.size() / 2 + 1);
  // The result is ignored; only staying within out matters.
  zoDecKey(secret.c_str(), out.data(), static_cast<int32_t>(out.size() - 1));
  return 0;
}
