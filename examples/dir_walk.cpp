// Lists a directory through the C++ layer: every owner releases itself.
#include <cstdio>
#include <zudiri.hpp>

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : ".";
  zudiri::DirStream dir(path);
  if (!dir.is_open()) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  while (const ZoDirent *entry = dir.next()) std::printf("%s\n", entry->d_name);
  std::printf("uuid %s, at %s\n", zudiri::make_uuid().c_str(), zudiri::current_time().c_str());
  return 0;
}
