// Loading a 10 MB profile (1,000 sections of 100 keys) into a profile
// object, against inih parsing it into nothing and GLib's key file loader.
#include <glib.h>
#include <ini.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace

int main(int argc, char **argv) {
  int rc = zudiri_bench::run(
      argc, argv,
      {{"BM_ZoNewProfile", "BM_InihParse", 2.0}, {"BM_ZoNewProfile", "BM_GKeyFileLoad", 1.0}});
  std::filesystem::remove_all(std::filesystem::path(profile_path()).parent_path());
  return rc;
}
