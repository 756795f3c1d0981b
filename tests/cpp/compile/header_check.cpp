// Compiled alone at -Wall -Wextra -pedantic -Werror: the C++ layer's
// templates, instantiated, give no warning under either compiler.
#include <memory>
#include <string>

#include "zudiri.hpp"

#if __cplusplus >= 202002L
#include <ranges>
static_assert(std::ranges::bidirectional_range<zudiri::ObList<>>);
static_assert(std::ranges::random_access_range<zudiri::ObArray<int *>>);
static_assert(std::ranges::forward_range<zudiri::EntryRange>);
static_assert(std::ranges::forward_range<zudiri::SectionRange>);
#endif

template class zudiri::ObList<>;
template class zudiri::ObList<std::unique_ptr<int>>;
template class zudiri::ObList<const int *>;
template class zudiri::ObArray<>;
template class zudiri::ObArray<std::unique_ptr<int>>;
template class zudiri::ObArray<int *>;
template class zudiri::ArrayView<const char>;
template class zudiri::detail::NodeRange<zudiri::detail::EntryTexts>;
template class zudiri::detail::NodeRange<zudiri::detail::SectionName>;

int use(const zudiri::Profile &profile) {
  int n = 0;
  for (auto [key, value] : profile.entries("s")) n += static_cast<int>(key.size() + value.size());
  for (std::string_view section : profile.sections()) n += static_cast<int>(section.size());
  zudiri::ObList<> list;
  for (const char *p : list.as<const char>()) n += *p;
  for (char *p : list) n += *p;
  return n + static_cast<int>(profile.get_long("s", "k").value_or(0));
}
