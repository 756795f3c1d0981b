// zoFormatString against vasprintf on formats and values derived from the
// input: the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../tests/string/format_cases.h"

namespace {

// Hands out the input's bytes as bounded choices; zeros once it runs dry.
class Choices {
 public:
  Choices(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  uint64_t operator()(uint64_t bound) {
    if (bound <= 1) return 0;
    uint64_t value = 0;
    for (uint64_t span = bound - 1; span != 0 && used_ < size_; span >>= 8)
      value = (value << 8) | data_[used_++];
    return value % bound;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t used_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Choices choices(data, size);
  zudiri_test::FormatGenerator<Choices> generator(choices);
  zudiri_test::FormatCase c = generator.make(1 + choices(8));
  std::string fault = zudiri_test::run_case(c, 0);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
