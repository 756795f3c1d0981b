// Loading a 10 MB profile (1,000 sections of 100 keys) into a profile
// object, against inih parsing it into nothing and GLib's key file loader;
// and loading a profile then reading every key through GetString (one
// section of 50,000 keys; 1,000 sections of 50), against GLib's key file
// loaded and read the same way; beside them, the cost of the allocations
// alone that the profile object's public records require.
#include <glib.h>
#include <ini.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ratio.h"
#include "zudiri.h"

namespace {

std::string make_profile() {
  std::string dir = (std::filesystem::temp_directory_path() / "zobench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  std::string path = dir + "/big.ini";
  std::FILE *f = std::fopen(path.c_str(), "wb");
  std::string value(80, 'v');
  for (int s = 0; s < 1000; ++s) {
    std::fprintf(f, "[section%04d]\r\n", s);
    for (int k = 0; k < 100; ++k)
      std::fprintf(f, "key%03d = %s%06d\r\n", k, value.c_str(), s * 100 + k);
    std::fprintf(f, "\r\n");
  }
  std::fclose(f);
  return path;
}

const std::string &profile_path() {
  static std::string path = make_profile();
  return path;
}

void BM_ZoNewProfile(benchmark::State &state) {
  const char *path = profile_path().c_str();
  for (auto _ : state) {
    ZoProfile *profile = zoNewProfile(path);
    if (profile == nullptr) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(profile);
    zoFreeProfile(&profile);
  }
}
BENCHMARK(BM_ZoNewProfile)->Unit(benchmark::kMillisecond);

int ignore_entry(void *, const char *, const char *, const char *) { return 1; }

void BM_InihParse(benchmark::State &state) {
  const char *path = profile_path().c_str();
  for (auto _ : state) benchmark::DoNotOptimize(ini_parse(path, ignore_entry, nullptr));
}
BENCHMARK(BM_InihParse)->Unit(benchmark::kMillisecond);

void BM_GKeyFileLoad(benchmark::State &state) {
  const char *path = profile_path().c_str();
  for (auto _ : state) {
    GKeyFile *file = g_key_file_new();
    if (!g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, nullptr))
      state.SkipWithError("load failed");
    g_key_file_free(file);
  }
}
BENCHMARK(BM_GKeyFileLoad)->Unit(benchmark::kMillisecond);

// A profile of `sections` sections of `keys` keys each, and its names.
struct Shape {
  std::string path;
  std::vector<std::pair<std::string, std::string>> names;  // section, key
};

const Shape &shape(int sections, int keys) {
  static std::map<std::pair<int, int>, Shape> made;
  Shape &s = made[{sections, keys}];
  if (!s.path.empty()) return s;
  s.path = std::filesystem::path(profile_path()).parent_path() /
           ("shape" + std::to_string(sections) + "x" + std::to_string(keys) + ".ini");
  std::FILE *f = std::fopen(s.path.c_str(), "wb");
  for (int i = 0; i < sections; ++i) {
    std::string section = "section" + std::to_string(i);
    std::fprintf(f, "[%s]\r\n", section.c_str());
    for (int k = 0; k < keys; ++k) {
      std::string key = "key" + std::to_string(k);
      std::fprintf(f, "%s=value of %s %d\r\n", key.c_str(), key.c_str(), i);
      s.names.emplace_back(section, key);
    }
    std::fprintf(f, "\r\n");
  }
  std::fclose(f);
  return s;
}

void BM_ZoProfileReadAll(benchmark::State &state) {
  const Shape &s = shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    ZoProfile *profile = zoNewProfile(s.path.c_str());
    if (profile == nullptr) state.SkipWithError("load failed");
    size_t total = 0;
    for (const auto &[section, key] : s.names)
      total += std::strlen(profile->GetString(profile, section.c_str(), key.c_str(), ""));
    benchmark::DoNotOptimize(total);
    zoFreeProfile(&profile);
  }
}

void BM_GKeyFileReadAll(benchmark::State &state) {
  const Shape &s = shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    GKeyFile *file = g_key_file_new();
    if (!g_key_file_load_from_file(file, s.path.c_str(), G_KEY_FILE_NONE, nullptr))
      state.SkipWithError("load failed");
    size_t total = 0;
    for (const auto &[section, key] : s.names) {
      gchar *value = g_key_file_get_string(file, section.c_str(), key.c_str(), nullptr);
      total += value != nullptr ? std::strlen(value) : 0;
      g_free(value);
    }
    benchmark::DoNotOptimize(total);
    g_key_file_free(file);
  }
}

// What any loader that keeps the profile object's records pays before it
// parses or looks up anything: per key, an entry, its key, its value and a
// list node, each a block of its own (callers free them one by one), made
// and freed with the C library's allocator. A reference, not a peer.
void BM_FourBlocksPerKey(benchmark::State &state) {
  const auto keys = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<void *> blocks(4 * keys);
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); i += 4) {
      blocks[i] = std::malloc(sizeof(ZoProfileEntry));
      blocks[i + 1] = std::malloc(8);
      blocks[i + 2] = std::malloc(20);
      blocks[i + 3] = std::malloc(sizeof(ZoObListNode));
    }
    benchmark::DoNotOptimize(blocks.data());
    for (void *block : blocks) std::free(block);
  }
}

BENCHMARK(BM_FourBlocksPerKey)->Args({1, 50000})->Args({1000, 50})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoProfileReadAll)->Args({1, 50000})->Args({1000, 50})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GKeyFileReadAll)->Args({1, 50000})->Args({1000, 50})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  int rc = zudiri_bench::run(argc, argv,
                             {{"BM_ZoNewProfile", "BM_InihParse", 2.0},
                              {"BM_ZoNewProfile", "BM_GKeyFileLoad", 1.0},
                              {"BM_ZoProfileReadAll/1/50000", "BM_GKeyFileReadAll/1/50000", 0.5},
                              {"BM_ZoProfileReadAll/1000/50", "BM_GKeyFileReadAll/1000/50", 0.5}});
  std::filesystem::remove_all(std::filesystem::path(profile_path()).parent_path());
  return rc;
}
