// Setting and getting one key of a 10,000-line profile on disk, against
// GLib's key file doing the same job safely (load, change, atomic save).
#include <glib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ratio.h"
#include "zudiri.h"

namespace {

// Made on the first call and shared by every benchmark here; main removes it after the run.
const std::string &scratch_dir() {
  static std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "zobench-XXXXXX").string();
    if (::mkdtemp(d.data()) == nullptr) std::abort();
    return d;
  }();
  return dir;
}

// 100 sections of 99 keys: 10,000 lines with the headers.
std::string make_profile(const char *name) {
  // Each benchmark writes its own file, so the set benchmarks never change what the get benchmarks
  // read.
  std::string path = scratch_dir() + "/" + name;
  std::FILE *f = std::fopen(path.c_str(), "wb");
  for (int s = 0; s < 100; ++s) {
    // Sections run section00 to section99 and keys key00 to key98, so section50/key50 exists and
    // sits mid-file.
    std::fprintf(f, "[section%02d]\r\n", s);
    for (int k = 0; k < 99; ++k)
      std::fprintf(f, "key%02d=value of key %d in section %d\r\n", k, k, s);
  }
  std::fclose(f);
  return path;
}

void BM_ZoSetProfileStr(benchmark::State &state) {
  std::string path = make_profile("ours.ini");
  int i = 0;
  for (auto _ : state) {
    // i++ & 1 alternates "changed 0" and "changed 1", so every call really changes the value.
    std::string value = "changed " + std::to_string(i++ & 1);
    if (zoSetProfileStr(path.c_str(), "section50", "key50", value.c_str()) != 0)
      state.SkipWithError("set failed");
  }
}
BENCHMARK(BM_ZoSetProfileStr)->Unit(benchmark::kMicrosecond);

void BM_GKeyFileSet(benchmark::State &state) {
  std::string path = make_profile("glib.ini");
  int i = 0;
  for (auto _ : state) {
    std::string value = "changed " + std::to_string(i++ & 1);
    GKeyFile *file = g_key_file_new();
    // Comments are kept so the save writes them back; set_string runs even when loading failed,
    // but the save is tried only when it succeeded.
    bool ok = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_key_file_set_string(file, "section50", "key50", value.c_str());
    ok = ok && g_key_file_save_to_file(file, path.c_str(), nullptr);
    g_key_file_free(file);
    if (!ok) state.SkipWithError("set failed");
  }
}
BENCHMARK(BM_GKeyFileSet)->Unit(benchmark::kMicrosecond);

void BM_ZoGetProfileStr(benchmark::State &state) {
  std::string path = make_profile("ours_get.ini");
  char buffer[256];
  for (auto _ : state) {
    // Neither the result nor the default "" is checked; only the call is timed.
    zoGetProfileStr(path.c_str(), "section50", "key50", buffer, "");
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ZoGetProfileStr)->Unit(benchmark::kMicrosecond);

void BM_GKeyFileGet(benchmark::State &state) {
  std::string path = make_profile("glib_get.ini");
  for (auto _ : state) {
    GKeyFile *file = g_key_file_new();
    // The load result is ignored; a missing key yields NULL, which g_free accepts.
    g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr);
    gchar *value = g_key_file_get_string(file, "section50", "key50", nullptr);
    benchmark::DoNotOptimize(value);
    g_free(value);
    g_key_file_free(file);
  }
}
BENCHMARK(BM_GKeyFileGet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  int rc = zudiri_bench::run(argc, argv,
                             {{"BM_ZoSetProfileStr", "BM_GKeyFileSet", 1.0},
                              {"BM_ZoGetProfileStr", "BM_GKeyFileGet", 1.0}});
  // Removes all four profile files together with the directory.
  std::filesystem::remove_all(scratch_dir());
  return rc;
}
