// Whole-file reads and writes for tests, as bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace zudiri_test {

// The whole content of a file ("" when it cannot be read).
inline std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes `path` hold exactly `text`.
inline void write_file(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The permission bits of a file, set-id and sticky bits included; 0 when
// it cannot be seen.
inline unsigned permission_bits(const std::filesystem::path &path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  return error ? 0u : static_cast<unsigned>(status.permissions()) & 07777u;
}

// read_file under the name some tests still use.
inline std::string slurp(const std::filesystem::path &path) { return read_file(path); }

}  // namespace zudiri_test
