// Heap-string formatting against vasprintf, and the byte-block search
// against memmem.
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ratio.h"
#include "zudiri.h"

namespace {

// A typical log line: a time stamp text, a tag, ints and a short message.
constexpr const char *kStamp = "2024/06/11 13:45:07";

// The same zoString is passed to every call and released once after the loop. The ++n makes each
// call format a different code number.
void BM_FormatString(benchmark::State &state) {
  zoString line = nullptr;
  int n = 0;
  for (auto _ : state) {
    zoFormatString(&line, "%s: %s[%d] %s (code %d, %u bytes)", kStamp, "zudiri", 4242,
                   "connection closed", ++n, 1024u);
    benchmark::DoNotOptimize(line);
  }
  zoFreeString(&line);
}

// Unlike BM_FormatString, this allocates a new buffer on every pass and frees it inside the loop,
// so the time of free is part of each iteration.
void BM_Vasprintf(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) {
    char *line = nullptr;
    if (asprintf(&line, "%s: %s[%d] %s (code %d, %u bytes)", kStamp, "zudiri", 4242,
                 "connection closed", ++n, 1024u) < 0)
      state.SkipWithError("asprintf failed");
    benchmark::DoNotOptimize(line);
    std::free(line);
  }
}

void BM_FormatStringInts(benchmark::State &state) {
  zoString line = nullptr;
  int n = 0;
  for (auto _ : state) {
    zoFormatString(&line, "%s %5d %-8s %08x %ld", kStamp, ++n, "warn", 0xBEEFu, 1234567890L);
    benchmark::DoNotOptimize(line);
  }
  zoFreeString(&line);
}

void BM_VasprintfInts(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) {
    char *line = nullptr;
    if (asprintf(&line, "%s %5d %-8s %08x %ld", kStamp, ++n, "warn", 0xBEEFu, 1234567890L) < 0)
      state.SkipWithError("asprintf failed");
    benchmark::DoNotOptimize(line);
    std::free(line);
  }
}

// 1 MiB of data and a 16-byte pattern that does not occur in it, drawn from
// `alphabet` (log-like text, or every byte value).
struct Haystack {
  std::vector<char> data;
  std::string pattern;
};

// The fixed seed 42 gives the same 1 MiB (1 << 20 = 1048576 bytes) on every run. The pattern is
// drawn again until memmem cannot find it, so every timed search has to scan the whole buffer. The
// alphabet must not be empty, because each byte is picked by random() % alphabet.size().
Haystack make_haystack(const std::string &alphabet) {
  std::mt19937 random(42);
  Haystack h;
  h.data.resize(1 << 20);
  for (auto &byte : h.data) byte = alphabet[random() % alphabet.size()];
  do {
    h.pattern.clear();
    for (int i = 0; i < 16; ++i) h.pattern += alphabet[random() % alphabet.size()];
  } while (memmem(h.data.data(), h.data.size(), h.pattern.data(), h.pattern.size()) != nullptr);
  return h;
}

// The function-local static builds the haystack once, on first use, and the text benchmarks share
// it.
const Haystack &text_haystack() {
  static const Haystack h =
      make_haystack("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:=/");
  return h;
}

const Haystack &binary_haystack() {
  // Byte 0 is left out of the alphabet. zoFindData gets the pattern only through c_str(), with no
  // length, so a 0 inside the pattern would end it early.
  static const Haystack h = [] {
    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    return make_haystack(every);
  }();
  return h;
}

// The text haystack with an absent pattern of state.range(0) bytes: text
// bytes, then one that the text never holds.
Haystack sized_haystack(size_t length) {
  // The data is a copy of the text haystack. The pattern is length - 1 bytes drawn from letters
  // and space, then '~', which the text alphabet never holds, so the pattern cannot occur. For
  // length 1 the loop adds nothing and the pattern is just "~". For length 4 it is 3 drawn bytes
  // then '~'. Seeding with the length gives each size its own repeatable pattern.
  Haystack h{text_haystack().data, {}};
  std::mt19937 random(static_cast<unsigned>(length));
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz ";
  while (h.pattern.size() + 1 < length) h.pattern += alphabet[random() % alphabet.size()];
  h.pattern += '~';
  return h;
}

void BM_FindDataSized(benchmark::State &state) {
  // The haystack is built, including a 1 MiB copy, before the timed loop, so its cost is not
  // measured.
  const Haystack h = sized_haystack(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    int32_t at = zoFindData(h.data.data(), static_cast<int32_t>(h.data.size()), h.pattern.c_str());
    benchmark::DoNotOptimize(at);
  }
  // Each iteration scans the full buffer, so the bytes processed are iterations × 1048576. This
  // lets the throughput be compared with the memmem run of the same size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(h.data.size()));
}

void BM_MemmemSized(benchmark::State &state) {
  const Haystack h = sized_haystack(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const void *at = memmem(h.data.data(), h.data.size(), h.pattern.data(), h.pattern.size());
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(h.data.size()));
}

// Make is one of the haystack getters. It is fixed at compile time, so each alphabet gets its own
// registered instance.
template <const Haystack &(*Make)()>
void BM_FindData(benchmark::State &state) {
  const Haystack &h = Make();
  for (auto _ : state) {
    int32_t at = zoFindData(h.data.data(), static_cast<int32_t>(h.data.size()), h.pattern.c_str());
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(h.data.size()));
}

template <const Haystack &(*Make)()>
void BM_Memmem(benchmark::State &state) {
  const Haystack &h = Make();
  for (auto _ : state) {
    const void *at = memmem(h.data.data(), h.data.size(), h.pattern.data(), h.pattern.size());
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(h.data.size()));
}

}  // namespace

BENCHMARK(BM_FormatString);
BENCHMARK(BM_Vasprintf);
BENCHMARK(BM_FormatStringInts);
BENCHMARK(BM_VasprintfInts);
// The explicit names replace the template names, and they are the names main pairs up.
BENCHMARK(BM_FindData<text_haystack>)->Name("BM_FindDataText");
BENCHMARK(BM_Memmem<text_haystack>)->Name("BM_MemmemText");
BENCHMARK(BM_FindData<binary_haystack>)->Name("BM_FindDataBinary");
BENCHMARK(BM_Memmem<binary_haystack>)->Name("BM_MemmemBinary");
// Registration appends each argument to the name, for example "BM_FindDataSized/16", and main
// refers to that form.
BENCHMARK(BM_FindDataSized)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(24)->Arg(32)->Arg(48)->Arg(64);
BENCHMARK(BM_MemmemSized)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(24)->Arg(32)->Arg(48)->Arg(64);

int main(int argc, char **argv) {
  // Each entry pairs a zudiri benchmark with its libc counterpart by the registered names.
  // Renaming a benchmark above means changing its entry here too.
  return zudiri_bench::run(argc, argv,
                           {{"BM_FormatString", "BM_Vasprintf", 1.0},
                            {"BM_FormatStringInts", "BM_VasprintfInts", 1.0},
                            {"BM_FindDataText", "BM_MemmemText", 0.7},
                            {"BM_FindDataBinary", "BM_MemmemBinary", 0.7},
                            {"BM_FindDataSized/1", "BM_MemmemSized/1", 1.0},
                            {"BM_FindDataSized/2", "BM_MemmemSized/2", 1.0},
                            {"BM_FindDataSized/4", "BM_MemmemSized/4", 1.0},
                            {"BM_FindDataSized/16", "BM_MemmemSized/16", 1.0},
                            {"BM_FindDataSized/24", "BM_MemmemSized/24", 1.0},
                            {"BM_FindDataSized/32", "BM_MemmemSized/32", 1.0},
                            {"BM_FindDataSized/48", "BM_MemmemSized/48", 1.0},
                            {"BM_FindDataSized/64", "BM_MemmemSized/64", 1.0}});
}
