// How cost grows with size, ours against the same peers as the other
// benchmarks: loading a profile of N lines, reading every key through
// GetString, and one zoSetProfileStr in it (GLib's key file loaded, read,
// or loaded, set and saved); zoFormatString of an N-byte output against
// vasprintf. Names are "<measure>/<who>/<size>" for scripts/bench.sh
// --scale, which turns them into a table and plots. The largest size is
// ZUDIRI_SCALE_LINES (1,000,000 unless set).
#include <glib.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ratio.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

// Created on the first call and removed by main after the run, with every profile written into it.
const fs::path &scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "zo-scale-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

// A profile of `lines` key lines in sections of 1,000 keys, and its names.
struct Profile {
  std::string path;
  std::vector<std::pair<std::string, std::string>> names;
};

// One file per line count, written on first use and cached, so every measure of that size reads
// the same file; names lists each key in file order.
const Profile &profile_of(int64_t lines) {
  static std::map<int64_t, Profile> made;
  Profile &p = made[lines];
  if (!p.path.empty()) return p;
  p.path = scratch() / ("lines" + std::to_string(lines) + ".ini");
  std::FILE *f = std::fopen(p.path.c_str(), "wb");
  for (int64_t i = 0; i < lines; ++i) {
    // Key i goes to section i / 1000 as key i % 1000, with a header before each thousandth key:
    // 2,500 lines give section0 and section1 of 1,000 keys each and section2 of 500.
    std::string section = "section" + std::to_string(i / 1000);
    if (i % 1000 == 0) std::fprintf(f, "[%s]\r\n", section.c_str());
    std::string key = "key" + std::to_string(i % 1000);
    std::fprintf(f, "%s=value %lld\r\n", key.c_str(), static_cast<long long>(i));
    // One name per line, so names.size() equals lines.
    p.names.emplace_back(section, key);
  }
  std::fclose(f);
  return p;
}

void load_ours(benchmark::State &state) {
  const Profile &p = profile_of(state.range(0));
  for (auto _ : state) {
    ZoProfile *profile = zoNewProfile(p.path.c_str());
    benchmark::DoNotOptimize(profile);
    zoFreeProfile(&profile);
  }
}

void load_glib(benchmark::State &state) {
  const Profile &p = profile_of(state.range(0));
  for (auto _ : state) {
    GKeyFile *file = g_key_file_new();
    g_key_file_load_from_file(file, p.path.c_str(), G_KEY_FILE_NONE, nullptr);
    g_key_file_free(file);
  }
}

// Each iteration loads the file and then looks up every key in file order, so the time covers
// both.
void read_all_ours(benchmark::State &state) {
  const Profile &p = profile_of(state.range(0));
  for (auto _ : state) {
    ZoProfile *profile = zoNewProfile(p.path.c_str());
    size_t total = 0;
    for (const auto &[section, key] : p.names)
      total += std::strlen(profile->GetString(profile, section.c_str(), key.c_str(), ""));
    benchmark::DoNotOptimize(total);
    zoFreeProfile(&profile);
  }
}

void read_all_glib(benchmark::State &state) {
  const Profile &p = profile_of(state.range(0));
  for (auto _ : state) {
    GKeyFile *file = g_key_file_new();
    g_key_file_load_from_file(file, p.path.c_str(), G_KEY_FILE_NONE, nullptr);
    size_t total = 0;
    for (const auto &[section, key] : p.names) {
      gchar *value = g_key_file_get_string(file, section.c_str(), key.c_str(), nullptr);
      total += value != nullptr ? std::strlen(value) : 0;
      g_free(value);
    }
    benchmark::DoNotOptimize(total);
    g_key_file_free(file);
  }
}

// A key in the middle of the file, changed to alternating values.
void set_ours(benchmark::State &state) {
  const Profile &p = profile_of(state.range(0));
  // The middle name: 1,000 lines give index 500, section0 key500; 10,000 give index 5000, section5
  // key0. This rewrites the shared file that the load and read measures of the same size,
  // registered before it, also use.
  const auto &[section, key] = p.names[p.names.size() / 2];
  int n = 0;
  // ++n % 2 gives "one" on odd calls and "two" on even ones, so each call changes the value.
  for (auto _ : state)
    zoSetProfileStr(p.path.c_str(), section.c_str(), key.c_str(), ++n % 2 ? "one" : "two");
}

void set_glib(benchmark::State &state) {
  const Profile &p = profile_of(state.range(0));
  const auto &[section, key] = p.names[p.names.size() / 2];
  int n = 0;
  for (auto _ : state) {
    GKeyFile *file = g_key_file_new();
    g_key_file_load_from_file(file, p.path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_key_file_set_string(file, section.c_str(), key.c_str(), ++n % 2 ? "one" : "two");
    g_key_file_save_to_file(file, p.path.c_str(), nullptr);
    g_key_file_free(file);
  }
}

void format_ours(benchmark::State &state) {
  std::string text(static_cast<size_t>(state.range(0)), 'x');
  zoString out = nullptr;
  // One zoString is handed to every call and freed once, after the loop.
  for (auto _ : state) benchmark::DoNotOptimize(zoFormatString(&out, "%s", text.c_str()));
  zoFreeString(&out);
}

void format_vasprintf(benchmark::State &state) {
  std::string text(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    char *out = nullptr;
    // asprintf allocates a fresh string each time, and it is freed inside the timing.
    if (asprintf(&out, "%s", text.c_str()) < 0) state.SkipWithError("asprintf failed");
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *limit = std::getenv("ZUDIRI_SCALE_LINES");
  // atoll turns a non-numeric value into 0, and then no profile size is registered, since 1000 <=
  // 0 is false.
  const int64_t most = limit != nullptr ? std::atoll(limit) : 1000000;
  using Function = void (*)(benchmark::State &);
  struct Run {
    const char *measure;
    const char *who;
    Function function;
  };
  const Run profile_runs[] = {
      {"profile_load", "ours", load_ours},      {"profile_load", "glib", load_glib},
      {"get_every_key", "ours", read_all_ours}, {"get_every_key", "glib", read_all_glib},
      {"set_one_key", "ours", set_ours},        {"set_one_key", "glib", set_glib}};
  std::vector<zudiri_bench::Pair> pairs;
  // Sizes grow tenfold from 1,000 up to most: by default 1,000, 10,000, 100,000 and 1,000,000
  // lines, six benchmarks each, named like "get_every_key/glib/10000".
  for (int64_t lines = 1000; lines <= most; lines *= 10) {
    for (const Run &r : profile_runs)
      benchmark::RegisterBenchmark(
          (std::string(r.measure) + "/" + r.who + "/" + std::to_string(lines)).c_str(), r.function)
          ->Arg(lines)
          ->Unit(benchmark::kMillisecond);
  }
  // Formatting sizes run from 10 to 10,000,000 bytes, seven in all, whatever ZUDIRI_SCALE_LINES
  // says.
  for (int64_t bytes = 10; bytes <= 10000000; bytes *= 10) {
    benchmark::RegisterBenchmark(("format/ours/" + std::to_string(bytes)).c_str(), format_ours)
        ->Arg(bytes);
    benchmark::RegisterBenchmark(("format/vasprintf/" + std::to_string(bytes)).c_str(),
                                 format_vasprintf)
        ->Arg(bytes);
  }
  // pairs stays empty, so no ratio is printed, and run returns 0.
  int rc = zudiri_bench::run(argc, argv, pairs);
  // Removes every profile file; the paths cached in profile_of are not used after this.
  fs::remove_all(scratch());
  return rc;
}
