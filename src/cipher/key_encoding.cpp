// Short texts (keys, passwords in settings) to upper-case hex under the
// built-in key and back. This hides a secret from casual reading only:
// anyone holding the library holds the key.
#include <array>
#include <cstring>

#include "cipher/des.h"
#include "zudiri.h"

namespace {

constexpr int32_t kMaxText = 2039;    // padded to 2040, 4080 hex digits
constexpr size_t kMaxHexText = 8192;  // 4096 cipher bytes
constexpr size_t kMaxCipher = kMaxHexText / 2;

// Assembled at run time from two words, each little-endian, so the key never
// sits in the binary as one 8-byte run.
std::array<uint8_t, 8> built_in_key() {
  const uint32_t words[2] = {0x6B1D4E93u, 0xC25A7F08u};
  std::array<uint8_t, 8> key{};
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < 4; ++i) key[w * 4 + i] = static_cast<uint8_t>(words[w] >> (8 * i));
  return key;
}

// The built-in key's schedule: made on first use, read-only afterwards.
const zudiri::des::KeySchedule &built_in_schedule() {
  static const zudiri::des::KeySchedule schedule =
      zudiri::des::make_schedule(built_in_key().data());
  return schedule;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

extern "C" {

int32_t zoEncKey(const char *text, char *output, uint32_t limit) {
  if (zoIsEmptyString(text) == 0 || output == nullptr) return -1;
  const size_t n = strnlen(text, kMaxText + 1);
  if (n > kMaxText) return -1;

  std::array<uint8_t, zudiri::des::padded_length(kMaxText)> cipher;
  std::memcpy(cipher.data(), text, n);
  int32_t length = 0;
  if (zudiri::des::crypt_buffer(cipher.data(), static_cast<int32_t>(n), built_in_schedule(),
                                zudiri::des::kEncipher, cipher.data(), &length) != 0)
    return -1;

  const auto hex_length = static_cast<uint32_t>(2 * length);
  if (limit < hex_length) return -3;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int32_t i = 0; i < length; ++i) {
    output[2 * i] = kDigits[cipher[i] >> 4];
    output[2 * i + 1] = kDigits[cipher[i] & 0x0F];
  }
  output[hex_length] = '\0';
  return 0;
}

int32_t zoDecKey(const char *hexText, char *output, int32_t limit) {
  if (zoIsEmptyString(hexText) == 0 || output == nullptr) return -1;
  const size_t n = strnlen(hexText, kMaxHexText + 1);
  if (n > kMaxHexText) return -1;
  const size_t m = n / 2;  // an odd last character is ignored
  if (m == 0) return 0;

  std::array<uint8_t, kMaxCipher> cipher;
  for (size_t i = 0; i < m; ++i) {
    int high = hex_value(hexText[2 * i]);
    int low = hex_value(hexText[2 * i + 1]);
    if (high < 0 || low < 0) return -1;
    cipher[i] = static_cast<uint8_t>(high * 16 + low);
  }

  std::array<uint8_t, kMaxCipher> plain;
  int32_t length = 0;
  if (zudiri::des::crypt_buffer(cipher.data(), static_cast<int32_t>(m), built_in_schedule(),
                                zudiri::des::kDecipher, plain.data(), &length) != 0)
    return -1;
  if (length > limit) return -1;
  std::memcpy(output, plain.data(), static_cast<size_t>(length));
  output[length] = '\0';
  return 0;
}

}  // extern "C"
