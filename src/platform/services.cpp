// System services: identifiers, time stamps, temporary names, the host's
// address, running commands and changing into the product's home.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace zudiri {

namespace {

// The commands' formatting buffer: a longer command is refused, never cut.
constexpr size_t kCommandBuffer = 1024;
// Room for a directory in a temporary name: 260 bytes with the separator.
constexpr size_t kMaxTempDirectory = 258;
constexpr size_t kCurrentTimeBuffer = 28;
constexpr int kIdLength = 24;

// 0 until a look-up succeeds; the address's four bytes read little-endian.
std::atomic<uint32_t> host_address{0};
// Cycles through 0..999; atomic so that threads never draw the same value.
std::atomic<uint32_t> uuid_counter{0};

// The host field: the machine's identity rather than the address its name
// resolves to, which is often a loopback one that every machine shares.
uint32_t lookup_host_address() noexcept {
  uint32_t cached = host_address.load(std::memory_order_relaxed);
  if (cached != 0) return cached;
  unsigned char bytes[4];
  if (sys::machine_identity(bytes) != 0) return 0;
  uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                   static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  host_address.store(value, std::memory_order_relaxed);
  return value;
}

// The first field of the last identifier issued, widened so that it never
// wraps: every identifier takes a value above it.
std::atomic<uint64_t> last_stamp{0};

// The time plus the counter, raised above every value issued before, so
// that no two identifiers of the process share their first field however
// fast or from however many threads they are drawn.
uint32_t next_stamp(uint32_t counter) noexcept {
  uint64_t wanted = static_cast<uint64_t>(std::time(nullptr)) + counter;
  uint64_t last = last_stamp.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    next = wanted > last ? wanted : last + 1;
  } while (!last_stamp.compare_exchange_weak(last, next, std::memory_order_relaxed));
  return static_cast<uint32_t>(next);
}

// Takes the counter's value and advances it, wrapping at 1000; answers the
// value taken and the value left behind.
void advance_counter(uint32_t *taken, uint32_t *after) noexcept {
  uint32_t current = uuid_counter.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = current + 1 >= 1000 ? 0 : current + 1;
  } while (!uuid_counter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  *taken = current;
  *after = next;
}

// The process field: the process id with a random value of the same width
// folded in. Process ids repeat, in every PID namespace and after reuse; the
// value is drawn anew by each process (a forked child gets its own), so no
// other process can give the same field by chance of its id.
std::atomic<uint64_t> process_salt{0};  // the id it was drawn for, then the value

uint32_t salt_for(uint32_t pid) noexcept {
  uint64_t held = process_salt.load(std::memory_order_relaxed);
  if (held != 0 && static_cast<uint32_t>(held >> 32) == pid) return static_cast<uint32_t>(held);
  uint32_t salt = 0;
  try {
    std::random_device device;
    salt = device();
  } catch (...) {
    // No source of randomness: the time and the address of a stack value
    // still differ between most processes.
    uint64_t mixed = static_cast<uint64_t>(std::time(nullptr)) * 0x9E3779B97F4A7C15ull ^
                     reinterpret_cast<uintptr_t>(&held);
    salt = static_cast<uint32_t>(mixed ^ (mixed >> 32));
  }
  process_salt.store(static_cast<uint64_t>(pid) << 32 | salt, std::memory_order_relaxed);
  return salt;
}

// The field and the number of hex digits it takes: as many as the process
// id would (at least four).
uint32_t process_field(int *digits) noexcept {
  auto pid = static_cast<uint32_t>(sys::process_id());
  int width = 4;
  while (width < 8 && (pid >> (4 * width)) != 0) ++width;
  *digits = width;
  const uint32_t mask = width == 8 ? 0xFFFFFFFFu : (1u << (4 * width)) - 1;
  return (pid ^ salt_for(pid)) & mask;
}

// One draw of the classic runtime generator seeded with `seed`.
uint32_t first_draw(uint32_t seed) noexcept {
  uint32_t state = seed * 214013u + 2531011u;
  return (state >> 16) & 0x7fffu;
}

// Formats a command into the fixed buffer; false (errno E2BIG) when it does
// not fit, since a command cut short must never run.
bool format_command(char (&buffer)[kCommandBuffer], const char *format, va_list args) {
  int n =
      format != nullptr ? zudiri::sys::formatted_length(buffer, sizeof buffer, format, args) : -1;
  if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) return true;
  errno = E2BIG;
  return false;
}

// Splits a command line into words: blanks separate them, double quotes
// group blanks into a word and are dropped.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace

}  // namespace zudiri

using namespace zudiri;

extern "C" {

char *zoMakeUuid(char *buffer, int32_t length) {
  if (buffer == nullptr || length < 0) return buffer;
  auto wanted = static_cast<uint32_t>(length);
  uint32_t host = lookup_host_address();
  uint32_t taken;
  uint32_t counter;
  advance_counter(&taken, &counter);
  uint32_t stamp = next_stamp(taken);
  int digits = 4;
  uint32_t process = process_field(&digits);
  char text[32];
  int n = std::snprintf(text, sizeof text, "%08x%08x%0*x", stamp, host, digits, process);
  uint32_t have = n < 0 ? 0 : static_cast<uint32_t>(n);
  if (have > wanted) have = wanted;
  std::memcpy(buffer, text, have);
  for (uint32_t p = have; p < wanted; ++p) {
    uint32_t seed = (p + 1) * counter * wanted;
    buffer[p] = static_cast<char>('0' + first_draw(seed) % 9);
  }
  buffer[wanted] = '\0';
  return buffer;
}

char *zoGetCurrentTime(char *buffer, const char *format) {
  if (buffer == nullptr) return buffer;
  buffer[0] = '\0';
  if (format == nullptr) return buffer;
  std::tm local{};
  if (sys::local_time(static_cast<int64_t>(std::time(nullptr)), &local) != 0) return buffer;
  if (std::strftime(buffer, kCurrentTimeBuffer, format, &local) == 0) buffer[0] = '\0';
  return buffer;
}

char *zoGetTempName(const char *directory, const char *extension, char *output) {
  if (output == nullptr) return output;
  std::string_view dir;
  char temp[ZO_MAX_PATH];
  if (zoIsEmptyString(directory) != 0) {
    dir = directory;
  } else {
    if (sys::temp_directory(temp, sizeof temp) != 0) {
      output[0] = '\0';
      return nullptr;
    }
    dir = temp;
  }
  std::string_view ext = zoIsEmptyString(extension) != 0 ? extension : "tmp";
  const char own_separator[2] = {sys::path_separator(), '\0'};
  bool ends_with_separator = dir.back() == '/' || dir.back() == own_separator[0];
  std::string_view separator = ends_with_separator ? "" : own_separator;
  // A name is a path, and a path stays below 260 bytes with its NUL.
  size_t length = dir.size() + separator.size() + kIdLength + 1 + ext.size();
  if (dir.size() > kMaxTempDirectory || length >= ZO_MAX_PATH) {
    output[0] = '\0';
    errno = ENAMETOOLONG;
    return nullptr;
  }
  char id[kIdLength + 1];
  zoMakeUuid(id, kIdLength);
  std::snprintf(output, length + 1, "%.*s%.*s%s.%.*s", static_cast<int>(dir.size()), dir.data(),
                static_cast<int>(separator.size()), separator.data(), id,
                static_cast<int>(ext.size()), ext.data());
  return output;
}

int32_t zoGetIPAddress(char *output, int32_t length) {
  if (output == nullptr || length <= 0) {
    errno = EINVAL;
    return -1;
  }
  unsigned char b[4];
  if (sys::host_ipv4(b) != 0) return -1;
  char dotted[16];
  int n = std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  // A cut or unterminated address is no address: refused, output untouched.
  if (n < 0 || n >= length) {
    errno = ERANGE;
    return -1;
  }
  // The rest of the length is filled with NUL bytes, as it always was.
  std::strncpy(output, dotted, static_cast<size_t>(length));
  return 0;
}

int32_t zoSystem(const char *format, ...) {
  char command[kCommandBuffer];
  va_list args;
  va_start(args, format);
  bool fits = format_command(command, format, args);
  va_end(args);
  if (!fits) return -1;
  int status = 0;
  if (sys::run_shell(command, &status) != 0) return -1;
  return status;
}

int32_t zoShellExecute(const char *format, ...) {
  char command[kCommandBuffer];
  va_list args;
  va_start(args, format);
  bool fits = format_command(command, format, args);
  va_end(args);
  if (!fits) return -1;
  return guarded<int32_t>(-1, [&]() -> int32_t {
    std::vector<std::string> words = split_command_line(command);
    if (words.empty()) {
      errno = ENOENT;
      return -1;
    }
    std::string program;
    if (sys::find_program(words.front().c_str(), &program) != 0) return -1;
    int32_t pid = -1;
    if (sys::spawn_detached(program, words, &pid) != 0) return -1;
    return pid;
  });
}

int32_t zoSetCurrentDir(const char *path) {
  const char *home = std::getenv("ZOHOME");
  if (home == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (zoChangeDir(home) != 0) return -1;
  // A relative path is taken from the home directory.
  return zoChangeDir(path) == 0 ? 0 : -1;
}

}  // extern "C"
