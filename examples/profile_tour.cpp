// Copies a profile, then reads, walks and edits the copy through the C++
// layer: ranges over sections and entries, optional values, error codes.
#include <iostream>
#include <system_error>
#include <zudiri.hpp>

int main(int argc, char **argv) {
  const char *source = argc > 1 ? argv[1] : "sample.ini";
  const char *path = argc > 2 ? argv[2] : "tour.ini";
  std::error_code ec;
  zudiri::copy_file(source, path, ec);
  if (ec) {
    std::cerr << "cannot copy " << source << ": " << ec.message() << '\n';
    return 1;
  }
  {
    zudiri::Profile profile(path, ec);
    if (!profile) {
      std::cerr << "cannot read " << path << ": " << ec.message() << '\n';
      return 1;
    }
    for (std::string_view section : profile.sections()) {
      std::cout << '[' << section << "]\n";
      for (auto [key, value] : profile.entries(section))
        std::cout << "  " << key << " = " << value << '\n';
    }
    if (std::optional<long> port = profile.get_long("server", "port"))
      std::cout << "port was " << *port << '\n';
    if (!profile.get("server", "timeout")) std::cout << "no timeout set\n";
    profile.set("server", "port", "9090");
  }  // the changed profile is written back here
  std::cout << "port is " << zudiri::get_profile(path, "SERVER", "Port").value_or("(none)") << '\n';
  return 0;
}
