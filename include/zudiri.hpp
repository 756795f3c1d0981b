// zudiri.hpp - a small header-only C++ layer over the ZuDiri C interface.
//
// Owners release what the library hands out (strings, objects, locks,
// directory streams) when they go out of scope; containers and profiles
// read as ranges; text goes in as std::string_view and comes out as
// std::string, std::string_view or std::optional where it may be absent.
// Failures are reported as std::filesystem reports them: overloads that
// take a std::error_code& fill it in, the others throw std::system_error
// (std::filesystem::filesystem_error for files). Text holding a NUL byte,
// which the C side would silently cut short, is refused with EINVAL.
// Works as C++17; under C++20 the iterators also model the standard
// iterator concepts, so the views are std::ranges ranges.
#ifndef ZUDIRI_HPP
#define ZUDIRI_HPP

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "zudiri.h"

namespace zudiri {

// ---- errors ------------------------------------------------------------

namespace detail {

// The reason for a failed C call: errno, and never "success" when the call
// left errno at 0.
inline std::error_code last_error() noexcept {
  int error = errno;
  return error != 0 ? std::error_code(error, std::generic_category())
                    : std::make_error_code(std::errc::io_error);
}

// A NUL-terminated copy of a text argument. A text that holds a NUL is not
// usable: the C function would see only the part before it.
class CText {
 public:
  explicit CText(std::string_view text)
      : usable_(text.find('\0') == std::string_view::npos),
        text_(usable_ ? text : std::string_view()) {}
  bool usable() const noexcept { return usable_; }
  const char *c_str() const noexcept { return text_.c_str(); }

 private:
  bool usable_;
  std::string text_;
};

// True when every text is usable; otherwise sets `ec` (and errno) to EINVAL.
template <typename... Texts>
bool usable(std::error_code &ec, const Texts &...texts) {
  if ((texts.usable() && ...)) {
    ec.clear();
    return true;
  }
  errno = EINVAL;
  ec = std::make_error_code(std::errc::invalid_argument);
  return false;
}

[[noreturn]] inline void throw_text_error(const char *where, std::error_code ec) {
  if (ec == std::errc::invalid_argument)
    throw std::system_error(ec, std::string(where) + ": text holds a NUL byte");
  throw std::system_error(ec, where);
}

// Parses a whole decimal number, optionally signed, as atol would but
// refusing anything else (errno EINVAL) and what does not fit (ERANGE).
inline std::optional<long> parse_long(std::string_view text) noexcept {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') digits = {};
  }
  long value = 0;
  const char *end = digits.data() + digits.size();
  auto result = std::from_chars(digits.data(), end, value);
  if (result.ec == std::errc::result_out_of_range) {
    errno = ERANGE;
    return std::nullopt;
  }
  if (digits.empty() || result.ec != std::errc() || result.ptr != end) {
    errno = EINVAL;
    return std::nullopt;
  }
  return value;
}

inline bool same_name(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline std::string_view text_of(const char *s) noexcept {
  return s != nullptr ? std::string_view(s) : std::string_view();
}

}  // namespace detail

// ---- strings -----------------------------------------------------------

struct StringDeleter {
  void operator()(char *s) const noexcept { zoFreeString(&s); }
};

// Owns a zoString; reads as its text ("" when there is none).
class String : public std::unique_ptr<char, StringDeleter> {
 public:
  using std::unique_ptr<char, StringDeleter>::unique_ptr;
  std::string_view view() const noexcept { return detail::text_of(get()); }
  operator std::string_view() const noexcept { return view(); }
  const char *c_str() const noexcept { return get() != nullptr ? get() : ""; }
};

// A zoString holding `text`; an empty String when the text holds a NUL
// (errno EINVAL) or memory is short (errno ENOMEM).
inline String make_string(std::string_view text) {
  if (text.find('\0') != std::string_view::npos || text.size() >= UINT32_MAX) {
    errno = EINVAL;
    return String();
  }
  String s(zoNewString(static_cast<uint32_t>(text.size())));
  if (!s) {
    errno = ENOMEM;
    return s;
  }
  if (!text.empty()) std::memcpy(s.get(), text.data(), text.size());
  return s;
}

// Takes ownership of a zoString and returns its text ("" for NULL).
inline std::string take(zoString s) {
  String owner(s);
  return std::string(owner.view());
}

// ---- element views -------------------------------------------------------

namespace detail {

template <typename T>
struct CastTo {
  T *operator()(void *element) const noexcept { return static_cast<T *>(element); }
};

// Iterators hand out their elements by value (a pointer, a name, a pair of
// texts). They still name their real category, as std::vector<bool>'s do,
// so that std::prev, std::distance and the like take the short way.
template <typename Value, typename Category>
struct IteratorTypes {
  using value_type = Value;
  using reference = Value;
  using pointer = void;
  using difference_type = std::ptrdiff_t;
  using iterator_category = Category;
#if __cplusplus >= 202002L
  using iterator_concept = Category;
#endif
};

// Walks the nodes of a list, giving Projection(element) for each.
template <typename Projection>
class NodeIterator
    : public IteratorTypes<decltype(Projection()(nullptr)), std::bidirectional_iterator_tag> {
 public:
  using reference = decltype(Projection()(nullptr));

  NodeIterator() = default;
  NodeIterator(ZoObList *list, ZoObListNode *node) noexcept : list_(list), node_(node) {}

  reference operator*() const { return Projection()(list_->GetData(list_, node_)); }
  NodeIterator &operator++() noexcept {
    node_ = list_->GetNext(list_, node_);
    return *this;
  }
  NodeIterator operator++(int) noexcept {
    NodeIterator old = *this;
    ++*this;
    return old;
  }
  // Stepping back from the end reaches the last element.
  NodeIterator &operator--() noexcept {
    node_ = node_ != nullptr ? list_->GetPrev(list_, node_) : list_->GetTail(list_);
    return *this;
  }
  NodeIterator operator--(int) noexcept {
    NodeIterator old = *this;
    --*this;
    return old;
  }
  friend bool operator==(const NodeIterator &a, const NodeIterator &b) noexcept {
    return a.node_ == b.node_;
  }
  friend bool operator!=(const NodeIterator &a, const NodeIterator &b) noexcept {
    return a.node_ != b.node_;
  }

 private:
  ZoObList *list_ = nullptr;
  ZoObListNode *node_ = nullptr;
};

template <typename Projection>
class NodeRange {
 public:
  using iterator = NodeIterator<Projection>;
  using const_iterator = iterator;

  NodeRange() = default;
  explicit NodeRange(ZoObList *list) noexcept : list_(list) {}

  iterator begin() const noexcept {
    return list_ != nullptr ? iterator(list_, list_->GetHead(list_)) : iterator();
  }
  iterator end() const noexcept { return iterator(list_, nullptr); }
  std::size_t size() const noexcept {
    return list_ != nullptr ? static_cast<std::size_t>(list_->GetCount(list_)) : 0;
  }
  bool empty() const noexcept { return size() == 0; }
  ZoObList *native() const noexcept { return list_; }

 private:
  ZoObList *list_ = nullptr;
};

// Indexes the elements of an array.
template <typename T>
class ArrayIterator : public IteratorTypes<T *, std::random_access_iterator_tag> {
 public:
  ArrayIterator() = default;
  ArrayIterator(ZoObArray *array, std::ptrdiff_t index) noexcept : array_(array), index_(index) {}

  T *operator*() const noexcept { return (*this)[0]; }
  T *operator[](std::ptrdiff_t n) const noexcept {
    return static_cast<T *>(array_->items[index_ + n]);
  }
  ArrayIterator &operator++() noexcept { return *this += 1; }
  ArrayIterator operator++(int) noexcept { return std::exchange(*this, *this + 1); }
  ArrayIterator &operator--() noexcept { return *this -= 1; }
  ArrayIterator operator--(int) noexcept { return std::exchange(*this, *this - 1); }
  ArrayIterator &operator+=(std::ptrdiff_t n) noexcept {
    index_ += n;
    return *this;
  }
  ArrayIterator &operator-=(std::ptrdiff_t n) noexcept { return *this += -n; }
  friend ArrayIterator operator+(ArrayIterator it, std::ptrdiff_t n) noexcept { return it += n; }
  friend ArrayIterator operator+(std::ptrdiff_t n, ArrayIterator it) noexcept { return it += n; }
  friend ArrayIterator operator-(ArrayIterator it, std::ptrdiff_t n) noexcept { return it -= n; }
  friend std::ptrdiff_t operator-(const ArrayIterator &a, const ArrayIterator &b) noexcept {
    return a.index_ - b.index_;
  }
  friend bool operator==(const ArrayIterator &a, const ArrayIterator &b) noexcept {
    return a.index_ == b.index_;
  }
  friend bool operator!=(const ArrayIterator &a, const ArrayIterator &b) noexcept {
    return a.index_ != b.index_;
  }
  friend bool operator<(const ArrayIterator &a, const ArrayIterator &b) noexcept {
    return a.index_ < b.index_;
  }
  friend bool operator>(const ArrayIterator &a, const ArrayIterator &b) noexcept { return b < a; }
  friend bool operator<=(const ArrayIterator &a, const ArrayIterator &b) noexcept {
    return !(b < a);
  }
  friend bool operator>=(const ArrayIterator &a, const ArrayIterator &b) noexcept {
    return !(a < b);
  }

 private:
  ZoObArray *array_ = nullptr;
  std::ptrdiff_t index_ = 0;
};

}  // namespace detail

// The elements of a list as T* (a list of sections as ZoObList, say), in
// order. A view: the list stays its owner's.
template <typename T>
using ListView = detail::NodeRange<detail::CastTo<T>>;

// The elements of an array as T*, in order. A view, like ListView.
template <typename T>
class ArrayView {
 public:
  using iterator = detail::ArrayIterator<T>;
  using const_iterator = iterator;

  ArrayView() = default;
  explicit ArrayView(ZoObArray *array) noexcept : array_(array) {}

  iterator begin() const noexcept { return iterator(array_, 0); }
  iterator end() const noexcept { return iterator(array_, static_cast<std::ptrdiff_t>(size())); }
  std::size_t size() const noexcept {
    return array_ != nullptr ? static_cast<std::size_t>(array_->GetCount(array_)) : 0;
  }
  bool empty() const noexcept { return size() == 0; }
  T *operator[](std::size_t index) const noexcept {
    return begin()[static_cast<std::ptrdiff_t>(index)];
  }
  ZoObArray *native() const noexcept { return array_; }

 private:
  ZoObArray *array_ = nullptr;
};

// ---- containers ----------------------------------------------------------

// What a container does with the elements it holds, by element type:
//   String             zoStrings, released with zoFreeString;
//   std::unique_ptr<T> objects made with new, released by the deleter;
//   T*                 borrowed pointers, never released.
// An element of another kind (a raw pointer from new in a list of Strings,
// for instance) does not convert, so it does not compile.
template <typename Element>
struct ElementTraits;

template <>
struct ElementTraits<String> {
  using pointer = char *;
  static void *get(const String &s) noexcept { return s.get(); }
  static void release(String &s) noexcept { static_cast<void>(s.release()); }
  static void dispose(void *element) noexcept {
    auto *s = static_cast<char *>(element);
    zoFreeString(&s);
  }
};

template <typename T, typename Deleter>
struct ElementTraits<std::unique_ptr<T, Deleter>> {
  static_assert(!std::is_array_v<T>, "arrays of objects are not elements");
  static_assert(std::is_empty_v<Deleter>, "the deleter is rebuilt for each release");
  using pointer = T *;
  static void *get(const std::unique_ptr<T, Deleter> &p) noexcept {
    return const_cast<void *>(static_cast<const void *>(p.get()));
  }
  static void release(std::unique_ptr<T, Deleter> &p) noexcept { static_cast<void>(p.release()); }
  static void dispose(void *element) noexcept { Deleter()(static_cast<T *>(element)); }
};

template <typename T>
struct ElementTraits<T *> {
  using pointer = T *;
  static void *get(T *p) noexcept { return const_cast<void *>(static_cast<const void *>(p)); }
  static void release(T *) noexcept {}
  static void dispose(void *) noexcept {}
};

// An owned ZoObList whose elements are Element (see ElementTraits). Ending
// it releases each element as its type says, then the list.
template <typename Element = String>
class ObList {
  using Traits = ElementTraits<Element>;

 public:
  using pointer = typename Traits::pointer;
  using value_type = pointer;
  using iterator = typename ListView<std::remove_pointer_t<pointer>>::iterator;
  using const_iterator = iterator;

  // A new, empty list; false when memory is short.
  ObList() : list_(zoNewObList()) {}
  // Takes over a list made by zoNewObList whose elements are Element.
  explicit ObList(ZoObList *adopted) noexcept : list_(adopted) {}
  ObList(ObList &&other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
  ObList &operator=(ObList &&other) noexcept {
    if (this != &other) reset(std::exchange(other.list_, nullptr));
    return *this;
  }
  ObList(const ObList &) = delete;
  ObList &operator=(const ObList &) = delete;
  ~ObList() { reset(); }

  explicit operator bool() const noexcept { return list_ != nullptr; }
  ZoObList *native() const noexcept { return list_; }
  ZoObList *get() const noexcept { return list_; }
  ZoObList *operator->() const noexcept { return list_; }
  ZoObList *release() noexcept { return std::exchange(list_, nullptr); }
  void reset(ZoObList *list = nullptr) noexcept {
    if (list_ != nullptr) {
      while (list_->GetCount(list_) > 0) dispose(list_->RemoveAt(list_, 0));
      zoFreeObList(&list_);
    }
    list_ = list;
  }

  // Adds an element at the end (front); false, with the element left to
  // the caller's copy, when the list cannot grow.
  bool push_back(Element element) { return add(std::move(element), false); }
  bool push_front(Element element) { return add(std::move(element), true); }
  // Lists of strings also take text, which they copy.
  template <typename E = Element, std::enable_if_t<std::is_same_v<E, String>, int> = 0>
  bool push_back(std::string_view text) {
    String s = make_string(text);
    return s && push_back(std::move(s));
  }

  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }
  iterator begin() const noexcept { return view().begin(); }
  iterator end() const noexcept { return view().end(); }
  // The elements seen as another type (const char for strings, say).
  template <typename U>
  ListView<U> as() const noexcept {
    return ListView<U>(list_);
  }

 private:
  ListView<std::remove_pointer_t<pointer>> view() const noexcept {
    return ListView<std::remove_pointer_t<pointer>>(list_);
  }
  bool add(Element element, bool front) {
    if (list_ == nullptr) return false;
    void *raw = Traits::get(element);
    int32_t result = front ? list_->AddHead(list_, raw) : list_->AddTail(list_, raw);
    if (result != 0) return false;
    Traits::release(element);
    return true;
  }
  static void dispose(void *element) noexcept {
    if (element != nullptr) Traits::dispose(element);
  }

  ZoObList *list_;
};

// An owned ZoObArray whose elements are Element (see ElementTraits).
template <typename Element = String>
class ObArray {
  using Traits = ElementTraits<Element>;

 public:
  using pointer = typename Traits::pointer;
  using value_type = pointer;
  using iterator = typename ArrayView<std::remove_pointer_t<pointer>>::iterator;
  using const_iterator = iterator;

  // A new array with room for `initial_size` elements; false when memory is
  // short or the size is negative.
  explicit ObArray(int32_t initial_size = 0) : array_(zoNewObArray(initial_size)) {}
  explicit ObArray(ZoObArray *adopted) noexcept : array_(adopted) {}
  ObArray(ObArray &&other) noexcept : array_(std::exchange(other.array_, nullptr)) {}
  ObArray &operator=(ObArray &&other) noexcept {
    if (this != &other) reset(std::exchange(other.array_, nullptr));
    return *this;
  }
  ObArray(const ObArray &) = delete;
  ObArray &operator=(const ObArray &) = delete;
  ~ObArray() { reset(); }

  explicit operator bool() const noexcept { return array_ != nullptr; }
  ZoObArray *native() const noexcept { return array_; }
  ZoObArray *get() const noexcept { return array_; }
  ZoObArray *operator->() const noexcept { return array_; }
  ZoObArray *release() noexcept { return std::exchange(array_, nullptr); }
  void reset(ZoObArray *array = nullptr) noexcept {
    if (array_ != nullptr) {
      for (pointer element : view())
        if (element != nullptr)
          Traits::dispose(const_cast<void *>(static_cast<const void *>(element)));
      zoFreeObArray(&array_);
    }
    array_ = array;
  }

  bool push_back(Element element) {
    if (array_ == nullptr || array_->Add(array_, Traits::get(element)) != 0) return false;
    Traits::release(element);
    return true;
  }
  template <typename E = Element, std::enable_if_t<std::is_same_v<E, String>, int> = 0>
  bool push_back(std::string_view text) {
    String s = make_string(text);
    return s && push_back(std::move(s));
  }

  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }
  pointer operator[](std::size_t index) const noexcept { return view()[index]; }
  iterator begin() const noexcept { return view().begin(); }
  iterator end() const noexcept { return view().end(); }
  template <typename U>
  ArrayView<U> as() const noexcept {
    return ArrayView<U>(array_);
  }

 private:
  ArrayView<std::remove_pointer_t<pointer>> view() const noexcept {
    return ArrayView<std::remove_pointer_t<pointer>>(array_);
  }

  ZoObArray *array_;
};

template <typename Element = String>
ObArray<Element> make_array(int32_t initial_size = 0) {
  return ObArray<Element>(initial_size);
}
template <typename Element = String>
ObList<Element> make_list() {
  return ObList<Element>();
}

// ---- profiles ------------------------------------------------------------

namespace detail {

struct SectionName {
  std::string_view operator()(void *section) const noexcept {
    auto *list = static_cast<ZoObList *>(section);
    return list != nullptr ? text_of(list->GetName(list)) : std::string_view();
  }
};

struct EntryTexts {
  std::pair<std::string_view, std::string_view> operator()(void *element) const noexcept {
    auto *entry = static_cast<ZoProfileEntry *>(element);
    if (entry == nullptr) return {};
    return {text_of(entry->key), text_of(entry->value)};
  }
};

}  // namespace detail

// Each section's name, in file order.
using SectionRange = detail::NodeRange<detail::SectionName>;
// Each (key, value) of one section, in file order; "" where the file had
// nothing.
using EntryRange = detail::NodeRange<detail::EntryTexts>;

// A profile file held in memory. It loads the file when made and, as
// zoFreeProfile does, writes the file back when it ends if anything changed.
// The texts it lends stay valid until that entry changes or it ends.
class Profile {
 public:
  Profile() noexcept = default;
  explicit Profile(std::string_view path) {
    std::error_code ignored;
    open(path, ignored);
  }
  Profile(std::string_view path, std::error_code &ec) { open(path, ec); }
  // Takes over a profile made by zoNewProfile.
  explicit Profile(ZoProfile *adopted) noexcept : profile_(adopted) {}
  Profile(Profile &&other) noexcept : profile_(std::exchange(other.profile_, nullptr)) {}
  Profile &operator=(Profile &&other) noexcept {
    if (this != &other) reset(std::exchange(other.profile_, nullptr));
    return *this;
  }
  Profile(const Profile &) = delete;
  Profile &operator=(const Profile &) = delete;
  ~Profile() { reset(); }

  // Whether the file was loaded, as a std::fstream says whether it opened.
  explicit operator bool() const noexcept { return profile_ != nullptr; }
  ZoProfile *native() const noexcept { return profile_; }
  // As the owner it replaces (a std::unique_ptr) offered them.
  ZoProfile *get() const noexcept { return profile_; }
  ZoProfile *operator->() const noexcept { return profile_; }
  friend bool operator==(const Profile &p, std::nullptr_t) noexcept { return !p; }
  friend bool operator!=(const Profile &p, std::nullptr_t) noexcept { return static_cast<bool>(p); }
  ZoProfile *release() noexcept { return std::exchange(profile_, nullptr); }
  // Ends the profile held (writing it back if it changed) and holds `profile`.
  void reset(ZoProfile *profile = nullptr) noexcept {
    if (profile_ != nullptr) zoFreeProfile(&profile_);
    profile_ = profile;
  }

  // The value of the key in the section (the first of each name, letter
  // case aside); nothing when either is missing, "" when the value is.
  std::optional<std::string_view> get(std::string_view section, std::string_view key) const {
    detail::CText s(section), k(key);
    std::error_code ec;
    if (profile_ == nullptr || !detail::usable(ec, s, k)) return std::nullopt;
    static const char absent[] = "";
    const char *value = profile_->GetString(profile_, s.c_str(), k.c_str(), absent);
    if (value != absent) return std::string_view(value);
    // The default also stands for an empty value: tell the two apart.
    for (auto entry : entries(section))
      if (detail::same_name(entry.first, key)) return std::string_view();
    return std::nullopt;
  }
  // The value as a whole decimal number; nothing when it is missing or not
  // a number that fits (errno EINVAL or ERANGE).
  std::optional<long> get_long(std::string_view section, std::string_view key) const {
    std::optional<std::string_view> value = get(section, key);
    return value ? detail::parse_long(*value) : std::nullopt;
  }

  // Sets the value; an empty value is stored as absent.
  void set(std::string_view section, std::string_view key, std::string_view value,
           std::error_code &ec) {
    detail::CText s(section), k(key), v(value);
    if (!detail::usable(ec, s, k, v)) return;
    if (profile_ == nullptr) {
      errno = EBADF;
      ec = std::make_error_code(std::errc::bad_file_descriptor);
      return;
    }
    errno = 0;
    if (profile_->SetString(profile_, s.c_str(), k.c_str(), v.c_str()) != 0)
      ec = detail::last_error();
  }
  void set(std::string_view section, std::string_view key, std::string_view value) {
    std::error_code ec;
    set(section, key, value, ec);
    if (ec) detail::throw_text_error("zudiri::Profile::set", ec);
  }

  SectionRange sections() const noexcept {
    return SectionRange(profile_ != nullptr ? profile_->sections : nullptr);
  }
  // The entries of the first section of that name; none when it is missing.
  EntryRange entries(std::string_view section) const noexcept {
    for (ZoObList *list : ListView<ZoObList>(profile_ != nullptr ? profile_->sections : nullptr))
      if (list != nullptr && detail::same_name(detail::text_of(list->GetName(list)), section))
        return EntryRange(list);
    return EntryRange();
  }

 private:
  void open(std::string_view path, std::error_code &ec) {
    detail::CText p(path);
    if (!detail::usable(ec, p)) return;
    errno = 0;
    profile_ = zoNewProfile(p.c_str());
    if (profile_ == nullptr) ec = detail::last_error();
  }

  ZoProfile *profile_ = nullptr;
};

inline Profile open_profile(std::string_view path) { return Profile(path); }

// One value read straight from a profile file: nothing when the file, the
// section or the key is missing, "" when the value is empty.
inline std::optional<std::string> get_profile(std::string_view file, std::string_view section,
                                              std::string_view key) {
  detail::CText f(file), s(section), k(key);
  std::error_code ec;
  if (!detail::usable(ec, f, s, k)) return std::nullopt;
  // A value is trimmed of control characters, so it never reads as this.
  char buffer[256] = "\n";
  zoGetProfileStr(f.c_str(), s.c_str(), k.c_str(), buffer, nullptr);
  if (std::strcmp(buffer, "\n") == 0) return std::nullopt;
  return std::string(buffer);
}

inline std::optional<long> get_profile_long(std::string_view file, std::string_view section,
                                            std::string_view key) {
  std::optional<std::string> value = get_profile(file, section, key);
  return value ? detail::parse_long(*value) : std::nullopt;
}

// Writes one value straight into a profile file; false with errno set when
// it cannot.
inline bool set_profile(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value) {
  detail::CText f(file), s(section), k(key), v(value);
  std::error_code ec;
  if (!detail::usable(ec, f, s, k, v)) return false;
  return zoSetProfileStr(f.c_str(), s.c_str(), k.c_str(), v.c_str()) == 0;
}

template <typename T, void(ZO_CALL *Free)(T **)>
struct ObjectDeleter {
  void operator()(T *object) const noexcept { Free(&object); }
};
using File = std::unique_ptr<ZoFile, ObjectDeleter<ZoFile, zoFreeFile>>;

inline File open_file(std::string_view path, const char *mode) {
  detail::CText p(path);
  std::error_code ec;
  return File(detail::usable(ec, p) ? zoNewFile(p.c_str(), mode) : nullptr);
}

// ---- files ---------------------------------------------------------------
//
// As in std::filesystem: each operation has an overload that reports its
// failure in a std::error_code and one that throws filesystem_error.

namespace detail {

// Runs `call` (a C function's result, 0 for success) and turns a failure
// into `ec`.
template <typename Call>
void run(std::error_code &ec, Call call) {
  errno = 0;
  if (call() != 0)
    ec = last_error();
  else
    ec.clear();
}

[[noreturn]] inline void throw_file_error(const char *where, std::string_view path1,
                                          std::string_view path2, std::error_code ec) {
  std::string what(where);
  if (ec == std::errc::invalid_argument) what += ": text holds a NUL byte";
  namespace fs = std::filesystem;
  if (path2.data() == nullptr) throw fs::filesystem_error(what, fs::path(std::string(path1)), ec);
  throw fs::filesystem_error(what, fs::path(std::string(path1)), fs::path(std::string(path2)), ec);
}

inline int32_t retry_seconds(std::chrono::seconds wait) noexcept {
  auto count = wait.count();
  return count > INT32_MAX ? INT32_MAX : count < 0 ? 0 : static_cast<int32_t>(count);
}

}  // namespace detail

// What copy_file does with a target that exists already.
enum class copy_options { overwrite_existing, keep_existing };

// Copies the bytes of `from` to `to`; true when it did.
inline bool copy_file(std::string_view from, std::string_view to, copy_options options,
                      std::error_code &ec) {
  detail::CText f(from), t(to);
  if (!detail::usable(ec, f, t)) return false;
  int32_t keep = options == copy_options::keep_existing ? 1 : 0;
  detail::run(ec, [&] { return zoCopyFile(f.c_str(), t.c_str(), keep); });
  return !ec;
}
inline bool copy_file(std::string_view from, std::string_view to, std::error_code &ec) {
  return copy_file(from, to, copy_options::overwrite_existing, ec);
}
inline bool copy_file(std::string_view from, std::string_view to,
                      copy_options options = copy_options::overwrite_existing) {
  std::error_code ec;
  if (!copy_file(from, to, options, ec))
    detail::throw_file_error("zudiri::copy_file", from, to, ec);
  return true;
}

// Moves a file by copying it (replacing `to`) and removing `from`.
inline void move_file(std::string_view from, std::string_view to, std::error_code &ec) {
  detail::CText f(from), t(to);
  if (detail::usable(ec, f, t)) detail::run(ec, [&] { return zoMoveFile(f.c_str(), t.c_str()); });
}
inline void move_file(std::string_view from, std::string_view to) {
  std::error_code ec;
  move_file(from, to, ec);
  if (ec) detail::throw_file_error("zudiri::move_file", from, to, ec);
}

// Makes the directory and every missing parent.
inline void create_directories(std::string_view path, std::error_code &ec) {
  detail::CText p(path);
  if (detail::usable(ec, p)) detail::run(ec, [&] { return zoCreateDirectory(p.c_str()); });
}
inline void create_directories(std::string_view path) {
  std::error_code ec;
  create_directories(path, ec);
  if (ec) detail::throw_file_error("zudiri::create_directories", path, {}, ec);
}

// Removes a directory with everything in it. Unlike std::filesystem, a
// directory that is not there is a failure (ENOENT).
inline void remove_all(std::string_view directory, std::error_code &ec) {
  detail::CText d(directory);
  if (detail::usable(ec, d)) detail::run(ec, [&] { return zoRemoveDirectory(d.c_str()); });
}
inline void remove_all(std::string_view directory) {
  std::error_code ec;
  remove_all(directory, ec);
  if (ec) detail::throw_file_error("zudiri::remove_all", directory, {}, ec);
}

// Renames a file, never over an existing one; a busy file is retried for
// up to `wait`.
inline void rename(std::string_view from, std::string_view to, std::error_code &ec,
                   std::chrono::seconds wait = std::chrono::seconds(1)) {
  detail::CText f(from), t(to);
  if (detail::usable(ec, f, t))
    detail::run(ec,
                [&] { return zoRenameFile(f.c_str(), t.c_str(), detail::retry_seconds(wait)); });
}
inline void rename(std::string_view from, std::string_view to,
                   std::chrono::seconds wait = std::chrono::seconds(1)) {
  std::error_code ec;
  rename(from, to, ec, wait);
  if (ec) detail::throw_file_error("zudiri::rename", from, to, ec);
}

// Removes a file; a busy file is retried for up to `wait`.
inline void remove(std::string_view path, std::error_code &ec,
                   std::chrono::seconds wait = std::chrono::seconds(1)) {
  detail::CText p(path);
  if (detail::usable(ec, p))
    detail::run(ec, [&] { return zoRemoveFile(p.c_str(), detail::retry_seconds(wait)); });
}
inline void remove(std::string_view path, std::chrono::seconds wait = std::chrono::seconds(1)) {
  std::error_code ec;
  remove(path, ec, wait);
  if (ec) detail::throw_file_error("zudiri::remove", path, {}, ec);
}

// A named lock held from construction until destruction (or release()).
class NamedLock {
 public:
  NamedLock() = default;
  explicit NamedLock(std::string_view path, int32_t attempts = 1) {
    detail::CText p(path);
    std::error_code ec;
    if (detail::usable(ec, p)) fd_ = zoLockFile(p.c_str(), attempts);
  }
  NamedLock(NamedLock &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  NamedLock &operator=(NamedLock &&other) noexcept {
    if (this != &other) {
      release();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  NamedLock(const NamedLock &) = delete;
  NamedLock &operator=(const NamedLock &) = delete;
  ~NamedLock() { release(); }

  bool held() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return held(); }
  void release() noexcept {
    if (fd_ >= 0) zoUnLockFile(fd_);
    fd_ = -1;
  }

 private:
  int32_t fd_ = -1;
};

// A directory stream: `for (DirStream d(path); auto *e = d.next();) ...`.
// A directory that does not exist reads as empty.
class DirStream {
 public:
  DirStream() noexcept = default;
  explicit DirStream(std::string_view path) {
    detail::CText p(path);
    std::error_code ec;
    if (detail::usable(ec, p)) dir_ = zoOpenDir(p.c_str());
  }
  DirStream(DirStream &&other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  DirStream &operator=(DirStream &&other) noexcept {
    if (this != &other) {
      close();
      dir_ = std::exchange(other.dir_, nullptr);
    }
    return *this;
  }
  DirStream(const DirStream &) = delete;
  DirStream &operator=(const DirStream &) = delete;
  ~DirStream() { close(); }

  bool is_open() const noexcept { return dir_ != nullptr; }
  const ZoDirent *next() noexcept { return dir_ != nullptr ? zoReadDir(dir_) : nullptr; }
  void close() noexcept {
    if (dir_ != nullptr) zoCloseDir(dir_);
    dir_ = nullptr;
  }

 private:
  ZoDir *dir_ = nullptr;
};

// ---- text --------------------------------------------------------------

inline std::string vformat(const char *format, va_list args) {
  zoString s = nullptr;
  zoFormatStringEx(&s, format, args);
  return take(s);
}

ZO_PRINTF(1, 2) inline std::string format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

inline std::string trim(std::string_view text, std::error_code &ec) {
  detail::CText copy(text);
  if (!detail::usable(ec, copy)) return std::string();
  std::string out(copy.c_str());
  zoTrimString(out.data());
  return std::string(out.c_str());
}
inline std::string trim(std::string_view text) {
  std::error_code ec;
  std::string out = trim(text, ec);
  if (ec) detail::throw_text_error("zudiri::trim", ec);
  return out;
}

inline std::string encode_url(std::string_view text, std::error_code &ec) {
  detail::CText source(text);
  if (!detail::usable(ec, source)) return std::string();
  std::string out(text.size() * 3 + 1, '\0');
  return std::string(zoEncodeUrl(source.c_str(), out.data()));
}
inline std::string encode_url(std::string_view text) {
  std::error_code ec;
  std::string out = encode_url(text, ec);
  if (ec) detail::throw_text_error("zudiri::encode_url", ec);
  return out;
}

inline std::string decode_url(std::string_view text, std::error_code &ec) {
  detail::CText source(text);
  if (!detail::usable(ec, source)) return std::string();
  std::string copy(source.c_str());
  return std::string(zoDecodeUrl(copy.data()));
}
inline std::string decode_url(std::string_view text) {
  std::error_code ec;
  std::string out = decode_url(text, ec);
  if (ec) detail::throw_text_error("zudiri::decode_url", ec);
  return out;
}

// The hex key text of `text`, or nothing when the library refuses it.
inline std::optional<std::string> encode_key(std::string_view text) {
  detail::CText source(text);
  std::error_code ec;
  if (!detail::usable(ec, source)) return std::nullopt;
  std::string out(4096, '\0');
  if (zoEncKey(source.c_str(), out.data(), 4095) != 0) return std::nullopt;
  return std::string(out.c_str());
}

inline std::optional<std::string> decode_key(std::string_view hex) {
  detail::CText source(hex);
  std::error_code ec;
  if (!detail::usable(ec, source)) return std::nullopt;
  std::string out(4096, '\0');
  if (zoDecKey(source.c_str(), out.data(), 4095) != 0) return std::nullopt;
  return std::string(out.c_str());
}

// ---- system ------------------------------------------------------------

inline std::string make_uuid(int32_t length = 24) {
  std::string out(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) zoMakeUuid(out.data(), length);
  return std::string(out.c_str());
}

inline std::string current_time(const char *format = "%Y/%m/%d %H:%M:%S") {
  char buffer[28] = {};
  return std::string(zoGetCurrentTime(buffer, format));
}

// A fresh name for a temporary file: the directory ($TMPDIR or /tmp when
// empty), an identifier, "." and the extension ("tmp" when empty).
inline std::string temp_name(std::string_view directory, std::string_view extension,
                             std::error_code &ec) {
  detail::CText d(directory), e(extension);
  if (!detail::usable(ec, d, e)) return std::string();
  std::string out(ZO_MAX_PATH + directory.size() + extension.size() + 32, '\0');
  errno = 0;
  const char *name = zoGetTempName(d.c_str(), e.c_str(), out.data());
  if (name == nullptr) {
    ec = detail::last_error();
    return std::string();
  }
  return std::string(name);
}
inline std::string temp_name(std::string_view directory = {}, std::string_view extension = {}) {
  std::error_code ec;
  std::string name = temp_name(directory, extension, ec);
  if (ec) detail::throw_file_error("zudiri::temp_name", directory, {}, ec);
  return name;
}
// In the C manner: NULL for "none", and "" with errno set on failure.
inline std::string temp_name(const char *directory, const char *extension = nullptr) {
  std::error_code ec;
  std::string name = temp_name(detail::text_of(directory), detail::text_of(extension), ec);
  if (ec) errno = ec.value();
  return name;
}

}  // namespace zudiri

#endif  // ZUDIRI_HPP
