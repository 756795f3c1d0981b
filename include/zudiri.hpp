// zudiri.hpp - a small header-only C++ layer over the ZuDiri C interface.
//
// Owners release what the library hands out (strings, objects, locks,
// directory streams) when they go out of scope; containers and profiles
// read as ranges; text goes in as std::string_view and comes out as
// std::string, std::string_view or std::optional where it may be absent.
// Paths go in as text or as std::filesystem::path (see path_arg).
// Failures are reported as std::filesystem reports them: overloads that
// take a std::error_code& fill it in, the others throw std::system_error
// (std::filesystem::filesystem_error for files) whose message says what was
// wrong. Text holding a NUL byte, which the C side would silently cut
// short, is refused with EINVAL. Where a name is std::filesystem's
// (copy_options::skip_existing, rename, remove, remove_all), it behaves as
// the standard's does except where its comment says otherwise.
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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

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

inline bool has_nul(std::string_view text) noexcept {
  return text.find('\0') != std::string_view::npos;
}

// A NUL-terminated copy of a text argument. A text that holds a NUL is not
// usable: the C function would see only the part before it.
class CText {
 public:
  explicit CText(std::string_view text)
      : usable_(!has_nul(text)), text_(usable_ ? text : std::string_view()) {}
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

inline void fail(std::error_code &ec, std::errc error) noexcept {
  ec = std::make_error_code(error);
  errno = ec.value();
}

// "<what> holds a NUL byte" when it does, else "".
inline std::string nul_in(const char *what, std::string_view text) {
  return has_nul(text) ? std::string(what) + " holds a NUL byte" : std::string();
}

// Why a path was refused with EINVAL, where this layer can tell.
inline std::string path_problem(std::string_view path) {
  if (path.empty()) return "path is empty";
  return nul_in("path", path);
}

// A profile line is read in pieces of this many bytes, its line end
// included; the library refuses what would not fit in one.
inline constexpr std::size_t kProfileLine = 255;

inline bool has_line_break(std::string_view text) noexcept {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Why the library refuses to write this section, key and value into a
// profile (EINVAL), by the rules it applies; "" when it would write them.
inline std::string unwritable(std::string_view section, std::string_view key,
                              std::string_view value) {
  auto too_long = [](const char *what, std::size_t size, std::size_t room) {
    return std::string(what) + std::to_string(size) + " bytes long, " +
           std::to_string(size - room) + " over the " + std::to_string(room) + " that fit in a " +
           std::to_string(kProfileLine) + "-byte line";
  };
  for (std::string reason :
       {nul_in("section name", section), nul_in("key", key), nul_in("value", value)})
    if (!reason.empty()) return reason;
  if (has_line_break(section)) return "section name holds a line break";
  if (section.find(']') != std::string_view::npos) return "section name holds ']'";
  // "[name]" and CR LF.
  if (section.size() + 4 > kProfileLine)
    return too_long("section name is ", section.size(), kProfileLine - 4);
  if (has_line_break(key)) return "key holds a line break";
  if (has_line_break(value)) return "value holds a line break";
  if (key.find('=') != std::string_view::npos) return "key holds '='";
  // The line would read as a comment or a header.
  if (!key.empty() && (key.front() == ';' || key.front() == '#' || key.front() == '['))
    return std::string("key starts with '") + key.front() + "'";
  // "key=value" and CR LF.
  if (key.size() + value.size() + 3 > kProfileLine)
    return too_long("key and value are ", key.size() + value.size(), kProfileLine - 3);
  return std::string();
}

// Throws std::system_error: "<where>: <reason>: <the code's message>", the
// reason left out when there is none.
[[noreturn]] inline void throw_error(const char *where, const std::string &reason,
                                     std::error_code ec) {
  throw std::system_error(ec, reason.empty() ? std::string(where) : where + (": " + reason));
}

[[noreturn]] inline void throw_text_error(const char *where, std::string_view text,
                                          std::error_code ec) {
  throw_error(where, ec == std::errc::invalid_argument ? nul_in("text", text) : std::string(), ec);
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

// ---- paths -------------------------------------------------------------

// A path as the functions of this layer take it: any text that converts to
// std::string_view (a string literal, a std::string, a String), a const
// char* (NULL reads as ""), or a std::filesystem::path or directory_entry,
// so that neither kind of caller needs a conversion and no call is
// ambiguous. It views what it was made from, so it serves as a parameter
// only. Where the system's paths are wide, a std::filesystem::path is taken
// as its string() is (and throws as that does).
class path_arg {
 public:
  path_arg() noexcept = default;
  path_arg(const char *text) noexcept : text_(detail::text_of(text)) {}
  template <typename Text, std::enable_if_t<std::is_convertible_v<const Text &, std::string_view> &&
                                                !std::is_convertible_v<const Text &, const char *>,
                                            int> = 0>
  path_arg(const Text &text) : text_(static_cast<std::string_view>(text)) {}
  path_arg(const std::filesystem::path &path) { take(path); }
  path_arg(const std::filesystem::directory_entry &entry) { take(entry.path()); }
  path_arg(const path_arg &) = delete;
  path_arg &operator=(const path_arg &) = delete;

  // The path's bytes, NUL bytes included (the functions refuse them).
  std::string_view text() const noexcept { return text_; }

 private:
  template <typename Path>
  void take(const Path &path) {
    if constexpr (std::is_same_v<typename Path::value_type, char>) {
      text_ = path.native();
    } else {
      narrow_ = path.string();
      text_ = narrow_;
    }
  }

  std::string_view text_;
  std::string narrow_;
};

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

template <typename T, void(ZO_CALL *Free)(T **)>
struct ObjectDeleter {
  void operator()(T *object) const noexcept { Free(&object); }
};
using File = std::unique_ptr<ZoFile, ObjectDeleter<ZoFile, zoFreeFile>>;

// A profile file held in memory. It loads the file when made and writes
// back the changes made since then when save() is called or, as
// zoFreeProfile does, when it ends (or is reset) having changed. The write
// carries only those changes into the file as it is at that moment, under
// the library's lock, so other lines and other writers' changes stay.
//
// Ending cannot report anything: when the write-back in the destructor or
// in reset() fails, the changes are lost without a word (errno is left with
// the cause, as zoFreeProfile leaves it). Call save() before the end to
// learn of a failure.
//
// Changes made through native() are written back too once its `modified`
// field is set (SetString sets it), as with the C interface.
class Profile {
 public:
  Profile() noexcept = default;
  // Loads the file at `path`; the profile is false when it cannot (see the
  // overload taking `ec` for why). A missing file is not created (see
  // create()).
  explicit Profile(const path_arg &path) {
    std::error_code ignored;
    open(path.text(), ignored);
  }
  // Loads the file at `path`.
  // Errors: `ec` is cleared on success, else set from errno: ENOENT for a
  // missing file, EINVAL for an empty path or one holding a NUL byte, ...;
  // the profile is then false.
  Profile(const path_arg &path, std::error_code &ec) { open(path.text(), ec); }
  // Takes over a profile made by zoNewProfile.
  explicit Profile(ZoProfile *adopted) noexcept : profile_(adopted) {}
  Profile(Profile &&other) noexcept
      : profile_(std::exchange(other.profile_, nullptr)),
        unsaved_(std::move(other.unsaved_)),
        last_set_(std::move(other.last_set_)),
        removed_(std::move(other.removed_)) {}
  Profile &operator=(Profile &&other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.profile_, nullptr));
      unsaved_ = std::move(other.unsaved_);
      last_set_ = std::move(other.last_set_);
      removed_ = std::move(other.removed_);
    }
    return *this;
  }
  Profile(const Profile &) = delete;
  Profile &operator=(const Profile &) = delete;
  // Writes the changes back if there are any, as reset() does; a failure is
  // not reported.
  ~Profile() { reset(); }

  // Loads the profile file at `path`, first making it, empty, when there is
  // none. It is made exclusively: a name that turns out to be there (made
  // meanwhile, or a symbolic link leading nowhere, which is never written
  // through) is only loaded.
  // Returns: the loaded profile; a false one on failure.
  // Errors: `ec` is cleared on success, else set from errno (EACCES when
  // the directory may not be written, ENOENT when it is missing, EINVAL for
  // an empty path or one holding a NUL byte, ...).
  static Profile create(const path_arg &path, std::error_code &ec) {
    Profile profile;
    detail::CText p(path.text());
    if (!detail::usable(ec, p)) return profile;
    errno = 0;
    profile.profile_ = zoNewProfile(p.c_str());
    if (profile.profile_ == nullptr && errno == ENOENT) {
      errno = 0;
      File made(zoNewFile(p.c_str(), "wbx"));
      if (made || errno == EEXIST) {
        errno = 0;
        profile.profile_ = zoNewProfile(p.c_str());
      }
    }
    if (!profile) ec = detail::last_error();
    return profile;
  }
  // As above. Throws: std::filesystem::filesystem_error naming the path
  // and saying what is wrong with it.
  static Profile create(const path_arg &path) {
    std::error_code ec;
    Profile profile = create(path, ec);
    if (ec)
      throw std::filesystem::filesystem_error(message("zudiri::Profile::create", path.text(), ec),
                                              std::filesystem::path(std::string(path.text())), ec);
    return profile;
  }

  // Whether the file was loaded, as a std::fstream says whether it opened.
  explicit operator bool() const noexcept { return profile_ != nullptr; }
  ZoProfile *native() const noexcept { return profile_; }
  // As the owner it replaces (a std::unique_ptr) offered them.
  ZoProfile *get() const noexcept { return profile_; }
  ZoProfile *operator->() const noexcept { return profile_; }
  friend bool operator==(const Profile &p, std::nullptr_t) noexcept { return !p; }
  friend bool operator!=(const Profile &p, std::nullptr_t) noexcept { return static_cast<bool>(p); }
  // Hands the object over without writing anything back.
  ZoProfile *release() noexcept {
    release_removed();
    forget_changes();
    return std::exchange(profile_, nullptr);
  }
  // Ends the profile held, writing it back if it changed (a failure is not
  // reported; see save()), and holds `profile`.
  void reset(ZoProfile *profile = nullptr) noexcept {
    if (profile_ != nullptr) zoFreeProfile(&profile_);
    release_removed();
    forget_changes();
    profile_ = profile;
  }

  // Writes the changes made since the profile was loaded (or last saved)
  // into its file now. The C interface saves only as it frees the object,
  // so this frees it and loads the file again: afterwards the profile holds
  // the file as it then is, other writers' changes included, and every
  // view it lent before is invalid.
  // On failure the file is left as it was and the changes made through
  // set(), remove() and remove_section() are made again on the file as
  // loaded anew, so that they stay in the profile for another save (those
  // made through native() are lost); when the file cannot even be loaded
  // again, the profile is false.
  // Errors: `ec` is cleared when the file holds the changes (or there were
  // none), else set: EBADF when no profile is held, EACCES or EROFS when the
  // file or its directory may not be written, ENOSPC, ETIMEDOUT when
  // another writer held the file's lock too long, EINVAL when a name or
  // value changed through native() cannot be written as one line; or the
  // error of loading the file again after a successful write.
  void save(std::error_code &ec) noexcept {
    ec.clear();
    if (profile_ == nullptr) return detail::fail(ec, std::errc::bad_file_descriptor);
    if (profile_->modified == 0) return forget_changes();
    char path[sizeof profile_->fileName];
    std::memcpy(path, profile_->fileName, sizeof path);
    zoFreeProfile(&profile_);  // writes back, leaving errno 0 or the cause
    const int written = errno;
    release_removed();
    errno = 0;
    profile_ = zoNewProfile(path);
    const std::error_code loaded = profile_ != nullptr ? std::error_code() : detail::last_error();
    if (written == 0) {
      forget_changes();
      ec = loaded;
    } else {
      ec = std::error_code(written, std::generic_category());
      if (profile_ != nullptr) {
        redo_changes();
      } else {
        forget_changes();
      }
    }
    errno = ec.value();
  }
  // As above. Throws: std::system_error when no profile is held, else
  // std::filesystem::filesystem_error naming the file.
  void save() {
    std::string path = profile_ != nullptr ? std::string(profile_->fileName) : std::string();
    std::error_code ec;
    save(ec);
    if (!ec) return;
    if (path.empty()) detail::throw_error("zudiri::Profile::save", "no profile is held", ec);
    std::string what = "zudiri::Profile::save";
    if (ec == std::errc::invalid_argument)
      what += ": a name or value changed through native() cannot be written as one line";
    throw std::filesystem::filesystem_error(what, std::filesystem::path(path), ec);
  }

  // The value of the key in the section (the first of each name, letter
  // case aside); nothing when either is missing, "" when the value is.
  // The view lends the profile's own text: it stays valid until the key is
  // set or removed, its section is removed, or the profile is saved, reset
  // or ends; keep a copy (get_string) past any of these.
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
  // As get(), but a copy of the value, which the profile's later changes
  // leave alone.
  // Returns: the value; nothing when the section or key is missing (or a
  // name holds a NUL byte, errno EINVAL), "" when the value is empty.
  std::optional<std::string> get_string(std::string_view section, std::string_view key) const {
    std::optional<std::string_view> value = get(section, key);
    return value ? std::optional<std::string>(std::in_place, *value) : std::nullopt;
  }
  // The value as a whole decimal number; nothing when it is missing or not
  // a number that fits (errno EINVAL or ERANGE).
  std::optional<long> get_long(std::string_view section, std::string_view key) const {
    std::optional<std::string_view> value = get(section, key);
    return value ? detail::parse_long(*value) : std::nullopt;
  }

  // Sets the value of the key in the section (the first of each name),
  // adding either where it is missing; an empty value is stored as absent.
  // The file changes when the profile is saved.
  // Errors: `ec` is cleared on success, else set: EINVAL when the file
  // could not read the names and value back as given (a NUL byte or a line
  // break in any of them, ']' in the section name, '=' in the key or ';',
  // '#' or '[' first in it, or a line longer than 255 bytes), EBADF when no
  // profile is held, ENOMEM. Nothing changes then.
  void set(std::string_view section, std::string_view key, std::string_view value,
           std::error_code &ec) {
    detail::CText s(section), k(key), v(value);
    if (!detail::usable(ec, s, k, v)) return;
    if (profile_ == nullptr) return detail::fail(ec, std::errc::bad_file_descriptor);
    // Kept, so that a failed save can make the change again: one record a
    // key, unless it was removed meanwhile.
    std::string name = folded(section, key);
    auto earlier = last_set_.find(name);
    Change change{Change::kSet, std::string(section), std::string(key), std::string(value)};
    if (earlier == last_set_.end()) {
      unsaved_.reserve(unsaved_.size() + 1);
      earlier = last_set_.emplace(std::move(name), unsaved_.size()).first;
    }
    errno = 0;
    if (profile_->SetString(profile_, s.c_str(), k.c_str(), v.c_str()) != 0) {
      ec = detail::last_error();
      if (earlier->second == unsaved_.size()) last_set_.erase(earlier);
      return;
    }
    if (earlier->second == unsaved_.size()) {
      unsaved_.push_back(std::move(change));
    } else {
      unsaved_[earlier->second].value.swap(change.value);
    }
  }
  // As above. Throws: std::system_error saying what is wrong.
  void set(std::string_view section, std::string_view key, std::string_view value) {
    std::error_code ec;
    set(section, key, value, ec);
    if (ec)
      detail::throw_error("zudiri::Profile::set",
                          ec == std::errc::invalid_argument
                              ? detail::unwritable(section, key, value)
                          : profile_ == nullptr ? "no profile is held"
                                                : std::string(),
                          ec);
  }

  // Removes the key from the section (every entry of that key in the first
  // section of that name, letter case aside); the section stays. The file
  // changes when the profile is saved: only those lines go.
  // Returns: whether there was such a key.
  // Errors: `ec` is cleared unless the section or key holds a NUL byte
  // (EINVAL) or no profile is held (EBADF); it returns false then.
  bool remove(std::string_view section, std::string_view key, std::error_code &ec) {
    if (!removable(ec, section, key)) return false;
    std::string name = folded(section, key);
    Change change{Change::kRemoveKey, std::string(section), std::string(key), std::string()};
    unsaved_.reserve(unsaved_.size() + 1);
    if (!erase_key(section, key)) return false;
    last_set_.erase(name);
    unsaved_.push_back(std::move(change));
    return true;
  }
  // As above. Throws: std::system_error saying what is wrong.
  bool remove(std::string_view section, std::string_view key) {
    std::error_code ec;
    bool removed = remove(section, key, ec);
    if (ec) throw_removal_error("zudiri::Profile::remove", section, key, ec);
    return removed;
  }

  // Removes the section (every section of that name, letter case aside)
  // with all its keys. The file changes when the profile is saved: those
  // headers go with every line up to the next header.
  // Returns: whether there was such a section.
  // Errors: as remove() has them.
  bool remove_section(std::string_view section, std::error_code &ec) {
    if (!removable(ec, section, {})) return false;
    Change change{Change::kRemoveSection, std::string(section), std::string(), std::string()};
    unsaved_.reserve(unsaved_.size() + 1);
    if (!erase_sections(section)) return false;
    last_set_.clear();
    unsaved_.push_back(std::move(change));
    return true;
  }
  // As above. Throws: std::system_error saying what is wrong.
  bool remove_section(std::string_view section) {
    std::error_code ec;
    bool removed = remove_section(section, ec);
    if (ec) throw_removal_error("zudiri::Profile::remove_section", section, {}, ec);
    return removed;
  }

  // The ranges below view the profile's lists: a removal, save or reset
  // invalidates their iterators, as erase does a container's.
  SectionRange sections() const noexcept {
    return SectionRange(profile_ != nullptr ? profile_->sections : nullptr);
  }
  // The entries of the first section of that name; none when it is missing.
  EntryRange entries(std::string_view section) const noexcept {
    ZoObList *list = first_section(section);
    return list != nullptr ? EntryRange(list) : EntryRange();
  }

 private:
  // A change made through the members, kept until it is saved.
  struct Change {
    enum Kind { kSet, kRemoveKey, kRemoveSection } kind;
    std::string section, key, value;
  };

  static std::string message(const char *where, std::string_view path, std::error_code ec) {
    std::string reason =
        ec == std::errc::invalid_argument ? detail::path_problem(path) : std::string();
    return reason.empty() ? std::string(where) : where + (": " + reason);
  }

  void open(std::string_view path, std::error_code &ec) {
    detail::CText p(path);
    if (!detail::usable(ec, p)) return;
    errno = 0;
    profile_ = zoNewProfile(p.c_str());
    if (profile_ == nullptr) ec = detail::last_error();
  }

  // Section and key as one name, letter case aside.
  static std::string folded(std::string_view section, std::string_view key) {
    std::string name;
    name.reserve(section.size() + 1 + key.size());
    name.append(section).append(1, '\0').append(key);
    for (char &c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  }

  bool removable(std::error_code &ec, std::string_view section, std::string_view key) {
    detail::CText s(section), k(key);
    if (!detail::usable(ec, s, k)) return false;
    if (profile_ != nullptr) return true;
    detail::fail(ec, std::errc::bad_file_descriptor);
    return false;
  }

  [[noreturn]] void throw_removal_error(const char *where, std::string_view section,
                                        std::string_view key, std::error_code ec) const {
    std::string reason = profile_ == nullptr ? "no profile is held" : std::string();
    if (ec == std::errc::invalid_argument) {
      reason = detail::nul_in("section name", section);
      if (reason.empty()) reason = detail::nul_in("key", key);
    }
    detail::throw_error(where, reason, ec);
  }

  ZoObList *first_section(std::string_view name) const noexcept {
    for (ZoObList *list : ListView<ZoObList>(profile_ != nullptr ? profile_->sections : nullptr))
      if (list != nullptr && detail::same_name(detail::text_of(list->GetName(list)), name))
        return list;
    return nullptr;
  }

  // Entries and their texts come from the C heap, as the library's own do.
  static void free_entry(void *element) noexcept {
    auto *entry = static_cast<ZoProfileEntry *>(element);
    if (entry == nullptr) return;
    zoFreeString(&entry->key);
    zoFreeString(&entry->value);
    std::free(entry);
  }

  // Removal goes through the list slots, which keep the object's index in
  // step; the save finds what went by comparing with what it loaded.
  bool erase_key(std::string_view section, std::string_view key) noexcept {
    ZoObList *list = first_section(section);
    if (list == nullptr) return false;
    bool erased = false;
    for (ZoObListNode *node = list->GetHead(list); node != nullptr;) {
      ZoObListNode *next = list->GetNext(list, node);
      auto *entry = static_cast<ZoProfileEntry *>(list->GetData(list, node));
      if (entry != nullptr && detail::same_name(detail::text_of(entry->key), key)) {
        keep_removed(list->Remove(list, entry), false);
        erased = true;
      }
      node = next;
    }
    if (erased) profile_->modified = 1;
    return erased;
  }

  bool erase_sections(std::string_view name) noexcept {
    ZoObList *sections = profile_->sections;
    bool erased = false;
    for (ZoObListNode *node = sections->GetHead(sections); node != nullptr;) {
      ZoObListNode *next = sections->GetNext(sections, node);
      auto *list = static_cast<ZoObList *>(sections->GetData(sections, node));
      if (list != nullptr && detail::same_name(detail::text_of(list->GetName(list)), name)) {
        keep_removed(sections->Remove(sections, list), true);
        erased = true;
      }
      node = next;
    }
    if (erased) profile_->modified = 1;
    return erased;
  }

  // Makes the kept changes again, in order, on the profile loaded anew.
  void redo_changes() noexcept {
    for (const Change &change : unsaved_) {
      switch (change.kind) {
        case Change::kSet:
          profile_->SetString(profile_, change.section.c_str(), change.key.c_str(),
                              change.value.c_str());
          break;
        case Change::kRemoveKey: erase_key(change.section, change.key); break;
        case Change::kRemoveSection: erase_sections(change.section); break;
      }
    }
  }

  // What a removal took out of the lists is released only after the next
  // write-back: a new entry or section given the same address and name
  // would pass for the one removed, whose line would then stay in place,
  // and what the file gets would depend on the heap.
  void keep_removed(void *element, bool section) noexcept {
    try {
      removed_.emplace_back(element, section);
    } catch (...) {
      dispose(element, section);
    }
  }
  static void dispose(void *element, bool section) noexcept {
    if (!section) return free_entry(element);
    auto *list = static_cast<ZoObList *>(element);
    while (list->GetCount(list) > 0) free_entry(list->RemoveAt(list, 0));
    zoFreeObList(&list);
  }
  void release_removed() noexcept {
    for (auto [element, section] : removed_) dispose(element, section);
    removed_.clear();
  }

  void forget_changes() noexcept {
    unsaved_.clear();
    last_set_.clear();
  }

  ZoProfile *profile_ = nullptr;
  std::vector<Change> unsaved_;
  // Where in unsaved_ the set of each key (by folded()) is, while no
  // removal came after it.
  std::unordered_map<std::string, std::size_t> last_set_;
  std::vector<std::pair<void *, bool>> removed_;  // element, whether a section
};

// Loads a profile: Profile(path).
inline Profile open_profile(const path_arg &path) { return Profile(path); }

// One value read straight from a profile file: nothing when the file, the
// section or the key is missing, "" when the value is empty.
inline std::optional<std::string> get_profile(const path_arg &file, std::string_view section,
                                              std::string_view key) {
  detail::CText f(file.text()), s(section), k(key);
  std::error_code ec;
  if (!detail::usable(ec, f, s, k)) return std::nullopt;
  // A value is trimmed of control characters, so it never reads as this.
  char buffer[256] = "\n";
  zoGetProfileStr(f.c_str(), s.c_str(), k.c_str(), buffer, nullptr);
  if (std::strcmp(buffer, "\n") == 0) return std::nullopt;
  return std::string(buffer);
}

inline std::optional<long> get_profile_long(const path_arg &file, std::string_view section,
                                            std::string_view key) {
  std::optional<std::string> value = get_profile(file, section, key);
  return value ? detail::parse_long(*value) : std::nullopt;
}

// Writes one value straight into a profile file; false with errno set when
// it cannot.
inline bool set_profile(const path_arg &file, std::string_view section, std::string_view key,
                        std::string_view value) {
  detail::CText f(file.text()), s(section), k(key), v(value);
  std::error_code ec;
  if (!detail::usable(ec, f, s, k, v)) return false;
  return zoSetProfileStr(f.c_str(), s.c_str(), k.c_str(), v.c_str()) == 0;
}

inline File open_file(const path_arg &path, const char *mode) {
  detail::CText p(path.text());
  std::error_code ec;
  return File(detail::usable(ec, p) ? zoNewFile(p.c_str(), mode) : nullptr);
}

// ---- files ---------------------------------------------------------------
//
// As in std::filesystem: each operation has an overload that reports its
// failure in a std::error_code and one that throws filesystem_error naming
// the paths. Paths are taken as path_arg: text or std::filesystem::path.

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

// Throws filesystem_error for `path1` (and `path2` unless it is null),
// saying what is wrong with them where this layer can tell, or `reason`.
[[noreturn]] inline void throw_file_error(const char *where, std::error_code ec,
                                          const path_arg &path1, const path_arg *path2 = nullptr,
                                          std::string reason = std::string()) {
  if (reason.empty() && ec == std::errc::invalid_argument) {
    reason = path_problem(path1.text());
    if (reason.empty() && path2 != nullptr) reason = path_problem(path2->text());
  }
  std::string what = reason.empty() ? std::string(where) : where + (": " + reason);
  namespace fs = std::filesystem;
  fs::path first(std::string(path1.text()));
  if (path2 == nullptr) throw fs::filesystem_error(what, first, ec);
  throw fs::filesystem_error(what, first, fs::path(std::string(path2->text())), ec);
}

// The C functions' waits are whole seconds, and shorter ones allow no
// attempt at all.
inline bool usable_wait(std::error_code &ec, std::chrono::seconds wait) noexcept {
  if (wait >= std::chrono::seconds(1)) return true;
  fail(ec, std::errc::invalid_argument);
  return false;
}
inline const char *const kShortWait = "a wait under one second allows no attempt";

inline std::string wait_problem(std::error_code ec, std::chrono::seconds wait) {
  return ec == std::errc::invalid_argument && wait < std::chrono::seconds(1) ? kShortWait
                                                                             : std::string();
}

inline int32_t retry_seconds(std::chrono::seconds wait) noexcept {
  auto count = wait.count();
  return count > INT32_MAX ? INT32_MAX : count < 0 ? 0 : static_cast<int32_t>(count);
}

}  // namespace detail

// What copy_file does with a target that exists already. Unlike
// std::filesystem, replacing it is the default.
enum class copy_options {
  overwrite_existing = 0,  // replace it
  skip_existing = 1,       // leave it, which is no error: copy_file returns false
  // Leave it and fail with EEXIST: what skip_existing was called before it
  // took the standard's name and behaviour.
  keep_existing [[deprecated("use skip_existing, which is no error")]] = 2,
};

// Copies the bytes of `from` to `to`, which is replaced only once the copy
// is whole (see zoCopyFile).
// Returns: true when it copied; false when it did not, either because
// `to` exists and `options` is skip_existing (`ec` clear) or on failure.
// Errors: `ec` is cleared unless it fails: ENOENT when `from` is missing,
// EEXIST for copy_options::keep_existing, EINVAL for a path holding a NUL
// byte, ...
inline bool copy_file(const path_arg &from, const path_arg &to, copy_options options,
                      std::error_code &ec) {
  detail::CText f(from.text()), t(to.text());
  if (!detail::usable(ec, f, t)) return false;
  const bool keep = options != copy_options::overwrite_existing;
  // A missing source is an error even where the target would be skipped.
  if (keep) {
    errno = 0;
    if (zoIsFileExist(f.c_str()) != 0) {
      ec = detail::last_error();
      return false;
    }
  }
  detail::run(ec, [&] { return zoCopyFile(f.c_str(), t.c_str(), keep ? 1 : 0); });
  if (options == copy_options::skip_existing && ec == std::errc::file_exists) {
    ec.clear();
    return false;
  }
  return !ec;
}
// As above, replacing an existing `to`.
inline bool copy_file(const path_arg &from, const path_arg &to, std::error_code &ec) {
  return copy_file(from, to, copy_options::overwrite_existing, ec);
}
// As above. Throws: filesystem_error naming both paths.
inline bool copy_file(const path_arg &from, const path_arg &to,
                      copy_options options = copy_options::overwrite_existing) {
  std::error_code ec;
  bool copied = copy_file(from, to, options, ec);
  if (ec) detail::throw_file_error("zudiri::copy_file", ec, from, &to);
  return copied;
}

// Moves a file: renamed in one step (replacing `to`) within one file
// system, else copied and then removed (see zoMoveFile).
// Errors: `ec` is cleared unless it fails: ENOENT when `from` is missing,
// EINVAL when both name the same file or a path holds a NUL byte, ...
inline void move_file(const path_arg &from, const path_arg &to, std::error_code &ec) {
  detail::CText f(from.text()), t(to.text());
  if (detail::usable(ec, f, t)) detail::run(ec, [&] { return zoMoveFile(f.c_str(), t.c_str()); });
}
// As above. Throws: filesystem_error naming both paths.
inline void move_file(const path_arg &from, const path_arg &to) {
  std::error_code ec;
  move_file(from, to, ec);
  if (ec) detail::throw_file_error("zudiri::move_file", ec, from, &to);
}

// Makes the directory and every missing parent; one that is there already
// is no error.
// Errors: `ec` is cleared unless it fails: ENOTDIR or EEXIST when a file
// stands in the way, EACCES, EINVAL for a path holding a NUL byte, ...
inline void create_directories(const path_arg &path, std::error_code &ec) {
  detail::CText p(path.text());
  if (detail::usable(ec, p)) detail::run(ec, [&] { return zoCreateDirectory(p.c_str()); });
}
// As above. Throws: filesystem_error naming the path.
inline void create_directories(const path_arg &path) {
  std::error_code ec;
  create_directories(path, ec);
  if (ec) detail::throw_file_error("zudiri::create_directories", ec, path);
}

// Removes a directory with everything in it; links inside are removed,
// never followed. As in std::filesystem, a directory that is not there is
// no error; unlike it, a file or link is not removed (ENOTDIR), and what
// was removed is not counted.
// Returns: true when it removed the directory, false when there was none
// or on failure.
// Errors: `ec` is cleared unless it fails: ENOTDIR, EACCES, EINVAL for a
// path holding a NUL byte, ...
inline bool remove_all(const path_arg &directory, std::error_code &ec) {
  detail::CText d(directory.text());
  if (!detail::usable(ec, d)) return false;
  detail::run(ec, [&] { return zoRemoveDirectory(d.c_str()); });
  if (ec == std::errc::no_such_file_or_directory) {
    ec.clear();
    return false;
  }
  return !ec;
}
// As above. Throws: filesystem_error naming the path.
inline bool remove_all(const path_arg &directory) {
  std::error_code ec;
  bool removed = remove_all(directory, ec);
  if (ec) detail::throw_file_error("zudiri::remove_all", ec, directory);
  return removed;
}

// Renames `from` to `to`, replacing an existing `to`, as
// std::filesystem::rename does. Where `to` is missing, any kind of file is
// renamed (zoRenameFile, which retries a busy file for up to `wait`). The C
// interface has no rename that replaces, so an existing `to` is replaced by
// zoMoveFile: in one step within a file system. Unlike the standard's:
// across file systems a regular file is copied and the source removed (it
// fails with EXDEV there), a symbolic link in `from` is replaced by a copy
// of what it leads to, a directory never takes the place of anything (EISDIR
// or the like), and two spellings of one name are refused (EINVAL).
// Errors: `ec` is cleared unless it fails: ENOENT when `from` is missing,
// EISDIR, EACCES, EINVAL when `wait` is under one second or a path holds a
// NUL byte, ...
inline void rename(const path_arg &from, const path_arg &to, std::error_code &ec,
                   std::chrono::seconds wait = std::chrono::seconds(1)) {
  detail::CText f(from.text()), t(to.text());
  if (!detail::usable(ec, f, t) || !detail::usable_wait(ec, wait)) return;
  // A name renamed to itself stays, as with rename(2).
  if (from.text() == to.text()) return detail::run(ec, [&] { return zoIsFileExist(f.c_str()); });
  errno = 0;
  if (zoIsFileExist(t.c_str()) != 0) {
    detail::run(ec,
                [&] { return zoRenameFile(f.c_str(), t.c_str(), detail::retry_seconds(wait)); });
    // Made meanwhile or a link leading nowhere (replace it after all), or
    // on another file system (copy, as where `to` exists).
    if (ec != std::errc::file_exists && ec != std::errc::cross_device_link) return;
    if (ec == std::errc::cross_device_link) {
      std::error_code moved;
      detail::run(moved, [&] { return zoMoveFile(f.c_str(), t.c_str()); });
      if (!moved) ec.clear();
      errno = ec.value();
      return;
    }
  }
  detail::run(ec, [&] { return zoMoveFile(f.c_str(), t.c_str()); });
}
// As above. Throws: filesystem_error naming both paths.
inline void rename(const path_arg &from, const path_arg &to,
                   std::chrono::seconds wait = std::chrono::seconds(1)) {
  std::error_code ec;
  rename(from, to, ec, wait);
  if (ec) detail::throw_file_error("zudiri::rename", ec, from, &to, detail::wait_problem(ec, wait));
}

// Removes a file (or a link, never what it leads to), retrying a busy one
// for up to `wait`. As in std::filesystem, a file that is not there is no
// error; unlike it, a directory is not removed.
// Returns: true when it removed the file, false when there was none or on
// failure.
// Errors: `ec` is cleared unless it fails: EISDIR, EACCES, EINVAL when
// `wait` is under one second or the path holds a NUL byte, ...
inline bool remove(const path_arg &path, std::error_code &ec,
                   std::chrono::seconds wait = std::chrono::seconds(1)) {
  detail::CText p(path.text());
  if (!detail::usable(ec, p) || !detail::usable_wait(ec, wait)) return false;
  detail::run(ec, [&] { return zoRemoveFile(p.c_str(), detail::retry_seconds(wait)); });
  if (ec == std::errc::no_such_file_or_directory) {
    ec.clear();
    return false;
  }
  return !ec;
}
// As above. Throws: filesystem_error naming the path.
inline bool remove(const path_arg &path, std::chrono::seconds wait = std::chrono::seconds(1)) {
  std::error_code ec;
  bool removed = remove(path, ec, wait);
  if (ec)
    detail::throw_file_error("zudiri::remove", ec, path, nullptr, detail::wait_problem(ec, wait));
  return removed;
}

// A named lock held from construction until destruction (or release()).
class NamedLock {
 public:
  NamedLock() = default;
  explicit NamedLock(const path_arg &path, int32_t attempts = 1) {
    detail::CText p(path.text());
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
  explicit DirStream(const path_arg &path) {
    detail::CText p(path.text());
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
  if (ec) detail::throw_text_error("zudiri::trim", text, ec);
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
  if (ec) detail::throw_text_error("zudiri::encode_url", text, ec);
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
  if (ec) detail::throw_text_error("zudiri::decode_url", text, ec);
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

// Makes a fresh name for a temporary file (the file is not made): the
// directory, an identifier of 24 characters, "." and the extension.
// Parameters: `directory`, text or a std::filesystem::path ($TMPDIR or
// /tmp when empty or NULL); `extension` ("tmp" when empty or NULL).
// Returns: the name; "" on failure.
// Errors: `ec` is cleared unless it fails: ENAMETOOLONG when the name would
// not stay below 260 bytes, EINVAL when either holds a NUL byte.
inline std::string temp_name(const path_arg &directory, std::string_view extension,
                             std::error_code &ec) {
  detail::CText d(directory.text()), e(extension);
  if (!detail::usable(ec, d, e)) return std::string();
  std::string out(ZO_MAX_PATH + directory.text().size() + extension.size() + 32, '\0');
  errno = 0;
  const char *name = zoGetTempName(d.c_str(), e.c_str(), out.data());
  if (name == nullptr) {
    ec = detail::last_error();
    return std::string();
  }
  return std::string(name);
}
inline std::string temp_name(const path_arg &directory, const char *extension,
                             std::error_code &ec) {
  return temp_name(directory, detail::text_of(extension), ec);
}
// As above. Throws: filesystem_error naming the directory, whatever the
// arguments' types (a string literal, NULL, a std::string, a path).
inline std::string temp_name(const path_arg &directory = {}, std::string_view extension = {}) {
  std::error_code ec;
  std::string name = temp_name(directory, extension, ec);
  if (ec)
    detail::throw_file_error("zudiri::temp_name", ec, directory, nullptr,
                             detail::nul_in("extension", extension));
  return name;
}
inline std::string temp_name(const path_arg &directory, const char *extension) {
  return temp_name(directory, detail::text_of(extension));
}

}  // namespace zudiri

#endif  // ZUDIRI_HPP
