// Compiled alone at -Wall -Wextra -pedantic -Werror: the C++ layer's
// templates, instantiated, give no warning under either compiler.
#include <memory>
#include <string>

#include "zudiri.hpp"

#if __cplusplus >= 202002L
#include <ranges>
// Under C++20 the wrapper types must model the standard range concepts, so they work with range
// algorithms and views.
static_assert(std::ranges::bidirectional_range<zudiri::ObList<>>);
static_assert(std::ranges::random_access_range<zudiri::ObArray<int *>>);
static_assert(std::ranges::forward_range<zudiri::EntryRange>);
static_assert(std::ranges::forward_range<zudiri::SectionRange>);
#endif

// Explicit instantiation compiles every member of each template, not just the ones called, so
// warnings in members no test uses still fail the build.
template class zudiri::ObList<>;
template class zudiri::ObList<std::unique_ptr<int>>;
template class zudiri::ObList<const int *>;
template class zudiri::ObArray<>;
template class zudiri::ObArray<std::unique_ptr<int>>;
template class zudiri::ObArray<int *>;
template class zudiri::ArrayView<const char>;
template class zudiri::detail::NodeRange<zudiri::detail::EntryTexts>;
template class zudiri::detail::NodeRange<zudiri::detail::SectionName>;

// Never run; it only has to compile, covering structured bindings over entries, string views over
// section names and both ways of iterating an ObList.
int use(const zudiri::Profile &profile) {
  int n = 0;
  for (auto [key, value] : profile.entries("s")) n += static_cast<int>(key.size() + value.size());
  for (std::string_view section : profile.sections()) n += static_cast<int>(section.size());
  zudiri::ObList<> list;
  // as<const char>() views the stored pointers as const char pointers, while plain iteration
  // yields char pointers.
  for (const char *p : list.as<const char>()) n += *p;
  for (char *p : list) n += *p;
  // get_long gives an optional-style result, so value_or supplies 0 when the key is absent.
  return n + static_cast<int>(profile.get_long("s", "k").value_or(0));
}

// Every call that takes a path takes each kind of path a caller may hold,
// none of them ambiguous.
template <typename Path>
void take_paths(const Path &path) {
  std::error_code ec;
  // Both the throwing and the error_code forms of construction and create are covered for each
  // path type.
  zudiri::Profile profile(path);
  zudiri::Profile loaded(path, ec);
  zudiri::Profile made = zudiri::Profile::create(path, ec);
  static_cast<void>(zudiri::Profile::create(path));
  static_cast<void>(zudiri::open_profile(path));
  static_cast<void>(zudiri::get_profile(path, "s", "k"));
  static_cast<void>(zudiri::get_profile_long(path, "s", "k"));
  static_cast<void>(zudiri::set_profile(path, "s", "k", "v"));
  static_cast<void>(zudiri::open_file(path, "rb"));
  static_cast<void>(zudiri::copy_file(path, path, ec));
  static_cast<void>(zudiri::copy_file(path, path, zudiri::copy_options::skip_existing, ec));
  static_cast<void>(zudiri::copy_file(path, path));
  zudiri::move_file(path, path, ec);
  zudiri::move_file(path, path);
  zudiri::rename(path, path, ec);
  zudiri::rename(path, path);
  static_cast<void>(zudiri::remove(path, ec));
  static_cast<void>(zudiri::remove(path));
  static_cast<void>(zudiri::remove_all(path, ec));
  static_cast<void>(zudiri::remove_all(path));
  zudiri::create_directories(path, ec);
  zudiri::create_directories(path);
  // The lock and directory stream constructors take the same path types as the free functions.
  zudiri::NamedLock lock(path);
  zudiri::DirStream stream(path);
  static_cast<void>(zudiri::temp_name(path));
  static_cast<void>(zudiri::temp_name(path, "log", ec));
  static_cast<void>(zudiri::temp_name(path, nullptr, ec));
}

// Instantiates take_paths for seven kinds of path, so an overload set that is ambiguous for any of
// them stops the build.
void take_every_path() {
  take_paths("literal");
  take_paths(static_cast<const char *>("pointer"));
  take_paths(std::string("string"));
  take_paths(std::string_view("view"));
  take_paths(zudiri::String());
  take_paths(std::filesystem::path("path"));
  take_paths(std::filesystem::directory_entry());
  // temp_name also accepts two null pointers and no arguments at all.
  static_cast<void>(zudiri::temp_name(nullptr, nullptr));
  static_cast<void>(zudiri::temp_name());
}
