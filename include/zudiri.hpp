/**
 * @file zudiri.hpp
 * @brief The header-only C++ layer over the ZuDiri C interface
 *
 * Include it instead of zudiri.h (which it includes) to use the library
 * from C++17 or C++20; see the @ref cpp group.
 */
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

/**
 * @defgroup cpp C++ layer
 * @brief Owners, ranges and std::filesystem-style calls over the C interface
 *
 * Everything is in namespace zudiri and inline: there is nothing to link
 * beyond the C library itself. It works as C++17; under C++20 the iterators
 * also model the standard iterator concepts, so the views are std::ranges
 * ranges.
 *
 * @par Owners
 * Each object the library hands out has one owner that releases it with
 * its C function when the owner ends: zudiri::String (a zoString,
 * zoFreeString), zudiri::File (a ZoFile, zoFreeFile), zudiri::ObList and
 * zudiri::ObArray (a ZoObList or ZoObArray together with the elements
 * they hold), zudiri::Profile (a ZoProfile, written back and freed with
 * zoFreeProfile), zudiri::NamedLock (a zoLockFile descriptor) and
 * zudiri::DirStream (a zoOpenDir stream). All of them move and none copies.
 * The object owners are built on one template, zudiri::Owner, a
 * std::unique_ptr whose deleter calls the C function, so they share its
 * get(), release(), reset(), moves and test for emptiness; native() gives
 * the C pointer, and `->` reaches the object's slots as in C.
 *
 * @par Errors
 * As in std::filesystem: a call that can fail has an overload taking a
 * `std::error_code&` last (or before a defaulted wait), which it clears on
 * success and sets from errno on failure, and one that throws instead:
 * std::filesystem::filesystem_error, naming the paths, for the file calls
 * and the profile's file, std::system_error for the others. The message
 * says what was wrong with an argument where the layer can tell. Where a
 * value may be absent the result is a std::optional; a few calls that
 * mirror a C call report a bool or an empty owner and leave errno with the
 * cause. Text that holds a NUL byte, which the C side would silently cut
 * short, is refused with EINVAL. The layer lets no exception cross into the
 * C library and does not catch the library's errors as exceptions: the C
 * calls never throw.
 *
 * @par Mapping to the C interface
 * Text goes in as std::string_view and paths as zudiri::path_arg (text or
 * std::filesystem::path); text comes out as std::string, std::string_view
 * or zudiri::String. Containers and profiles read as ranges (std::ranges
 * ranges under C++20). Each call names the C function it wraps; limits of
 * that function (a profile line of 255 bytes, paths of the file object
 * below 260 bytes) remain. Where a name is std::filesystem's
 * (zudiri::copy_options::skip_existing, zudiri::rename, zudiri::remove,
 * zudiri::remove_all), it behaves as the standard's does except where its
 * description says otherwise.
 *
 * @par Thread safety
 * As for the C interface: distinct objects may be used on several threads
 * at once, one object by one thread at a time.
 * @{
 */

/**
 * @brief The C++ layer: owners, ranges and calls over the C interface
 */
namespace zudiri {

/// @cond ZUDIRI_DETAIL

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
/// @endcond

// ---- paths -------------------------------------------------------------

/**
 * @brief A path argument: text or a std::filesystem path
 *
 * The type of every path parameter of the layer. It converts implicitly
 * from any text that converts to std::string_view (a string literal, a
 * std::string, a zudiri::String), from a `const char*` (NULL reads as ""),
 * and from a std::filesystem::path or std::filesystem::directory_entry, so
 * that no caller needs a conversion and no call is ambiguous.
 *
 * It views what it was made from (except a wide path, whose narrow copy it
 * holds), so it serves as a parameter only: it neither copies nor assigns,
 * and it must not outlive its argument. Where the system's paths are wide
 * (Windows), a std::filesystem::path is taken as its string() is, and
 * throws as that does when the name has no narrow spelling.
 *
 * @code
 * std::filesystem::path dir = std::filesystem::temp_directory_path();
 * std::error_code ec;
 * zudiri::create_directories(dir / "zudiri-demo", ec);  // a path
 * zudiri::remove_all(std::string("zudiri-demo-none"), ec);  // text
 * @endcode
 */
class path_arg {
 public:
  /// @brief An empty path ("")
  path_arg() noexcept = default;
  /**
   * @brief Views a C string
   * @param text the path; NULL reads as "".
   */
  path_arg(const char *text) noexcept : text_(detail::text_of(text)) {}
  /**
   * @brief Views text
   * @tparam Text a type that converts to std::string_view but not to
   *         `const char*` (std::string, std::string_view, zudiri::String).
   * @param text the path; it must outlive the path_arg.
   */
  template <typename Text, std::enable_if_t<std::is_convertible_v<const Text &, std::string_view> &&
                                                !std::is_convertible_v<const Text &, const char *>,
                                            int> = 0>
  path_arg(const Text &text) : text_(static_cast<std::string_view>(text)) {}
  /**
   * @brief Views a filesystem path (copies it where paths are wide)
   * @param path the path; it must outlive the path_arg.
   * @throws std::system_error (from path::string()) where paths are wide and
   *         the name cannot be converted; std::bad_alloc.
   */
  path_arg(const std::filesystem::path &path) { take(path); }
  /**
   * @brief Views the path of a directory entry
   * @param entry the entry; it must outlive the path_arg.
   * @throws as the constructor taking a std::filesystem::path.
   */
  path_arg(const std::filesystem::directory_entry &entry) { take(entry.path()); }
  path_arg(const path_arg &) = delete;             ///< Not copyable: a parameter only.
  path_arg &operator=(const path_arg &) = delete;  ///< Not assignable.

  /**
   * @brief The path's bytes
   * @return the text, NUL bytes included (the calls refuse a path that
   *         holds one, with EINVAL).
   */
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

// ---- owners and strings -------------------------------------------------

/**
 * @brief Deleter that releases a C object with its free function
 *
 * Calls `Free(&object)`, as the C interface releases its objects
 * (zoFreeString, zoFreeFile, zoFreeProfile, ...). Stateless, so an owner
 * built on it is as small as a pointer. It is never called with NULL by
 * std::unique_ptr.
 * @tparam T the object type.
 * @tparam Free the C function that releases a `T*` and sets it to NULL.
 *
 * @code
 * zudiri::String s = zudiri::make_string("x");
 * zudiri::StringDeleter release;  // ObjectDeleter<char, zoFreeString>
 * release(s.release());           // as zoFreeString does
 * @endcode
 */
template <typename T, void(ZO_CALL *Free)(T **)>
struct ObjectDeleter {
  /**
   * @brief Releases the object
   * @param object the object to release.
   */
  void operator()(T *object) const noexcept { Free(&object); }
};

/**
 * @brief Owner of one C object, released with @p Free when it ends
 *
 * The one owner template of the layer: a std::unique_ptr with an
 * ObjectDeleter, with all of std::unique_ptr's members (get(), release(),
 * reset(), moves, comparisons). zudiri::String and zudiri::File are owners,
 * and zudiri::ObList, zudiri::ObArray and zudiri::Profile are built on one,
 * offering the same get(), release(), reset() and moves.
 * @tparam T the object type.
 * @tparam Free the C function that releases a `T*`.
 */
template <typename T, void(ZO_CALL *Free)(T **)>
using Owner = std::unique_ptr<T, ObjectDeleter<T, Free>>;

/// @brief The deleter of zudiri::String: zoFreeString
using StringDeleter = ObjectDeleter<char, zoFreeString>;

/**
 * @brief Owner of a zoString that reads as its text
 *
 * A zudiri::Owner of a string of the library's heap (zoString), released
 * with zoFreeString when it ends; it may hold NULL, which reads as "".
 * It has every member of std::unique_ptr<char, StringDeleter>, from which
 * it takes its constructors.
 *
 * @code
 * zudiri::String s = zudiri::make_string("hello");
 * std::string_view text = s;           // "hello"
 * std::string copy(s.c_str());
 * zudiri::String none;                 // reads as ""
 * bool same = text == copy && none.view().empty();
 * static_cast<void>(same);
 * @endcode
 */
class String : public Owner<char, zoFreeString> {
 public:
  using Owner<char, zoFreeString>::unique_ptr;
  /**
   * @brief The text
   * @return a view of the string, "" when none is held; valid while the
   *         string is held.
   */
  std::string_view view() const noexcept { return detail::text_of(get()); }
  /**
   * @brief The text, as view() gives it
   * @return view().
   */
  operator std::string_view() const noexcept { return view(); }
  /**
   * @brief The text as a C string
   * @return the string held, or "" (a constant) when none is held.
   */
  const char *c_str() const noexcept { return get() != nullptr ? get() : ""; }
};

/**
 * @brief Makes a zoString holding a copy of text
 * @param text the text; it must not hold a NUL byte.
 * @return the string; an empty String when @p text holds a NUL byte or
 *         does not fit a zoString (errno EINVAL), or memory is short (errno
 *         ENOMEM).
 * @par Complexity
 * Linear in the size of @p text.
 */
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

/**
 * @brief Takes over a zoString and gives its text
 * @param s a string of the library's heap, or NULL; it is released here.
 * @return a copy of its text; "" for NULL.
 * @throws std::bad_alloc when the copy cannot be made (the string is
 *         released all the same).
 */
inline std::string take(zoString s) {
  String owner(s);
  return std::string(owner.view());
}

// ---- element views -------------------------------------------------------

/// @cond ZUDIRI_DETAIL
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
/// @endcond

/**
 * @brief The elements of a ZoObList as `T*`, in order
 *
 * A view: the list stays its owner's, and a change to the list invalidates
 * the view's iterators as erase does a container's. It has begin() and
 * end() (bidirectional iterators giving `T*` by value; stepping back from
 * end() reaches the last element), size() and empty() (constant time),
 * and native(), the list viewed. A view of NULL is empty. Under C++20 it
 * is a std::ranges::bidirectional_range.
 * @tparam T the element type (`ZoObList` for a list of sections, say).
 */
template <typename T>
using ListView = detail::NodeRange<detail::CastTo<T>>;

/**
 * @brief The elements of a ZoObArray as `T*`, in order
 *
 * A view: the array stays its owner's, and a change to the array
 * invalidates the view's iterators. A view of NULL is empty. Under C++20
 * it is a std::ranges::random_access_range.
 * @tparam T the element type.
 *
 * @code
 * zudiri::ObArray<> array;
 * array.push_back("one");
 * std::size_t letters = 0;
 * for (const char *text : array.as<const char>()) letters += std::string_view(text).size();
 * zudiri::ArrayView<char> view(array.native());
 * bool same = view.size() == 1 && letters == 3;
 * static_cast<void>(same);
 * @endcode
 */
template <typename T>
class ArrayView {
 public:
  /// Random-access iterator giving each element as `T*`, by value.
  using iterator = detail::ArrayIterator<T>;
  /// The same as iterator: the view is read-only.
  using const_iterator = iterator;

  /// @brief An empty view
  ArrayView() = default;
  /**
   * @brief Views an array
   * @param array the array, or NULL for an empty view.
   */
  explicit ArrayView(ZoObArray *array) noexcept : array_(array) {}

  /// @brief Iterator to the first element @return the iterator.
  iterator begin() const noexcept { return iterator(array_, 0); }
  /// @brief Iterator past the last element @return the iterator.
  iterator end() const noexcept { return iterator(array_, static_cast<std::ptrdiff_t>(size())); }
  /**
   * @brief The number of elements (constant time)
   * @return the count; 0 for a view of NULL.
   */
  std::size_t size() const noexcept {
    return array_ != nullptr ? static_cast<std::size_t>(array_->GetCount(array_)) : 0;
  }
  /// @brief Whether there is no element @return size() == 0.
  bool empty() const noexcept { return size() == 0; }
  /**
   * @brief An element, unchecked
   * @param index its position, below size().
   * @return the element.
   */
  T *operator[](std::size_t index) const noexcept {
    return begin()[static_cast<std::ptrdiff_t>(index)];
  }
  /// @brief The array viewed @return the array, or NULL.
  ZoObArray *native() const noexcept { return array_; }

 private:
  ZoObArray *array_ = nullptr;
};

// ---- containers ----------------------------------------------------------

/**
 * @brief What a container owner does with the elements it holds
 *
 * By element type:
 * - zudiri::String: strings of the library's heap, released with
 *   zoFreeString;
 * - `std::unique_ptr<T, D>`: objects released by a (stateless) deleter `D`,
 *   `delete` by default;
 * - `T*`: borrowed pointers, never released.
 *
 * An element of another kind (a raw pointer from `new` pushed into a list
 * of Strings, say) does not convert to the element type, so it does not
 * compile. Each specialization has `pointer` (the type the container gives
 * its elements as), `get()` (the pointer to store), `release()` (gives up
 * the caller's ownership once the element is stored) and `dispose()`
 * (releases a stored element).
 * @tparam Element the element type of the container.
 *
 * @code
 * using Traits = zudiri::ElementTraits<std::unique_ptr<int>>;
 * std::unique_ptr<int> number = std::make_unique<int>(7);
 * void *stored = Traits::get(number);
 * Traits::release(number);  // the container owns it now
 * Traits::dispose(stored);  // deletes it
 * @endcode
 */
template <typename Element>
struct ElementTraits;

/// @brief Strings of the library's heap, released with zoFreeString
template <>
struct ElementTraits<String> {
  using pointer = char *;  ///< Elements read as `char*`.
  /// @brief The pointer to store @param s the string. @return its pointer.
  static void *get(const String &s) noexcept { return s.get(); }
  /// @brief Gives up ownership once stored @param s the string, left empty.
  static void release(String &s) noexcept { static_cast<void>(s.release()); }
  /// @brief Releases a stored string @param element the string.
  static void dispose(void *element) noexcept {
    auto *s = static_cast<char *>(element);
    zoFreeString(&s);
  }
};

/**
 * @brief Objects owned through std::unique_ptr, released by its deleter
 * @tparam T the object type, not an array.
 * @tparam Deleter a stateless deleter, rebuilt for each release.
 */
template <typename T, typename Deleter>
struct ElementTraits<std::unique_ptr<T, Deleter>> {
  static_assert(!std::is_array_v<T>, "arrays of objects are not elements");
  static_assert(std::is_empty_v<Deleter>, "the deleter is rebuilt for each release");
  using pointer = T *;  ///< Elements read as `T*`.
  /// @brief The pointer to store @param p the owner. @return its pointer.
  static void *get(const std::unique_ptr<T, Deleter> &p) noexcept {
    return const_cast<void *>(static_cast<const void *>(p.get()));
  }
  /// @brief Gives up ownership once stored @param p the owner, left empty.
  static void release(std::unique_ptr<T, Deleter> &p) noexcept { static_cast<void>(p.release()); }
  /// @brief Releases a stored object with `Deleter` @param element the object.
  static void dispose(void *element) noexcept { Deleter()(static_cast<T *>(element)); }
};

/**
 * @brief Borrowed pointers, never released
 * @tparam T the pointee type.
 */
template <typename T>
struct ElementTraits<T *> {
  using pointer = T *;  ///< Elements read as `T*`.
  /// @brief The pointer to store @param p the pointer. @return @p p.
  static void *get(T *p) noexcept { return const_cast<void *>(static_cast<const void *>(p)); }
  /// @brief Does nothing: the pointer stays the caller's.
  static void release(T *) noexcept {}
  /// @brief Does nothing: the pointee is not the container's.
  static void dispose(void *) noexcept {}
};

/// @cond ZUDIRI_DETAIL
namespace detail {

// Free functions for the container owners: each element goes as its type
// says, then the container.
template <typename Element>
void ZO_CALL free_list(ZoObList **list) {
  if (*list == nullptr) return;
  while ((*list)->GetCount(*list) > 0) {
    void *element = (*list)->RemoveAt(*list, 0);
    if (element != nullptr) ElementTraits<Element>::dispose(element);
  }
  zoFreeObList(list);
}

template <typename Element>
void ZO_CALL free_array(ZoObArray **array) {
  if (*array == nullptr) return;
  for (int32_t i = 0, n = (*array)->GetCount(*array); i < n; ++i)
    if ((*array)->items[i] != nullptr) ElementTraits<Element>::dispose((*array)->items[i]);
  zoFreeObArray(array);
}

}  // namespace detail
/// @endcond

/**
 * @brief Owner of a ZoObList and of its elements
 *
 * Holds a list made by zoNewObList whose elements are all @p Element (see
 * ElementTraits); when it ends, or on reset() or move assignment, each
 * element is released as its type says, then the list with zoFreeObList.
 * It may hold no list (after a failed construction, a move or release()),
 * when it tests false, reads as empty and refuses additions.
 * Built on zudiri::Owner: get(), release(), reset(), the moves and `->`
 * behave as std::unique_ptr's. Under C++20 it is a
 * std::ranges::bidirectional_range of `pointer`.
 * @tparam Element zudiri::String (the default), a std::unique_ptr or a
 *         borrowed pointer type.
 *
 * @code
 * zudiri::ObList<> names;  // of zudiri::String
 * names.push_back("b");
 * names.push_front(zudiri::make_string("a"));
 * std::string joined;
 * for (const char *name : names) joined += name;  // "ab"
 * zudiri::ObList<std::unique_ptr<int>> numbers = zudiri::make_list<std::unique_ptr<int>>();
 * numbers.push_back(std::make_unique<int>(1));  // deleted with the list
 * @endcode
 */
template <typename Element = String>
class ObList : private Owner<ZoObList, detail::free_list<Element>> {
  using Traits = ElementTraits<Element>;
  using Base = Owner<ZoObList, detail::free_list<Element>>;

 public:
  using pointer = typename Traits::pointer;  ///< How elements read: `char*`, `T*`.
  using value_type = pointer;                ///< The same as pointer.
  /// Bidirectional iterator giving each element as pointer, by value.
  using iterator = typename ListView<std::remove_pointer_t<pointer>>::iterator;
  using const_iterator = iterator;  ///< The same as iterator.

  /**
   * @brief Makes a new, empty list (zoNewObList)
   *
   * The owner tests false when memory is short.
   */
  ObList() : Base(zoNewObList()) {}
  /**
   * @brief Takes over a list
   * @param adopted a list made by zoNewObList whose elements are all
   *        @p Element, or NULL.
   */
  explicit ObList(ZoObList *adopted) noexcept : Base(adopted) {}

  using Base::operator bool;
  /// @brief The list held @return the list, or NULL; the same as get().
  ZoObList *native() const noexcept { return get(); }
  using Base::get;
  using Base::operator->;
  using Base::release;
  using Base::reset;

  /**
   * @brief Adds an element at the end (the AddTail slot)
   * @param element the element; the list owns it once added.
   * @return true when added; false when no list is held or it cannot grow,
   *         the element then released as the argument ends.
   * @par Complexity
   * Constant.
   */
  bool push_back(Element element) { return add(std::move(element), false); }
  /**
   * @brief Adds an element at the front (the AddHead slot)
   * @param element the element; the list owns it once added.
   * @return as push_back().
   */
  bool push_front(Element element) { return add(std::move(element), true); }
  /**
   * @brief Adds a copy of text at the end (lists of zudiri::String only)
   * @param text the text; it must not hold a NUL byte.
   * @return true when added; false when the text holds a NUL byte (errno
   *         EINVAL), memory is short (errno ENOMEM) or the list cannot grow.
   */
  template <typename E = Element, std::enable_if_t<std::is_same_v<E, String>, int> = 0>
  bool push_back(std::string_view text) {
    String s = make_string(text);
    return s && push_back(std::move(s));
  }

  /// @brief The number of elements (constant time) @return the count; 0 without a list.
  std::size_t size() const noexcept { return view().size(); }
  /// @brief Whether there is no element @return size() == 0.
  bool empty() const noexcept { return size() == 0; }
  /// @brief Iterator to the first element @return the iterator.
  iterator begin() const noexcept { return view().begin(); }
  /// @brief Iterator past the last element @return the iterator.
  iterator end() const noexcept { return view().end(); }
  /**
   * @brief The elements seen as another type
   * @tparam U the type to see them as (`const char` for strings, say).
   * @return a view of the list.
   */
  template <typename U>
  ListView<U> as() const noexcept {
    return ListView<U>(get());
  }

 private:
  ListView<std::remove_pointer_t<pointer>> view() const noexcept {
    return ListView<std::remove_pointer_t<pointer>>(get());
  }
  bool add(Element element, bool front) {
    ZoObList *list = get();
    if (list == nullptr) return false;
    void *raw = Traits::get(element);
    int32_t result = front ? list->AddHead(list, raw) : list->AddTail(list, raw);
    if (result != 0) return false;
    Traits::release(element);
    return true;
  }
};

/**
 * @brief Owner of a ZoObArray and of its elements
 *
 * As ObList, for an array made by zoNewObArray: when it ends, or on
 * reset() or move assignment, each element that is not NULL is released as
 * its type says, then the array with zoFreeObArray. Under C++20 it is a
 * std::ranges::random_access_range of `pointer`.
 * @tparam Element zudiri::String (the default), a std::unique_ptr or a
 *         borrowed pointer type.
 *
 * @code
 * zudiri::ObArray<> words = zudiri::make_array(4);  // room for 4 at first
 * words.push_back("one");
 * words.push_back("two");
 * std::string_view second = words[1];  // "two"
 * bool ok = words && words.size() == 2 && second == "two";
 * static_cast<void>(ok);
 * @endcode
 */
template <typename Element = String>
class ObArray : private Owner<ZoObArray, detail::free_array<Element>> {
  using Traits = ElementTraits<Element>;
  using Base = Owner<ZoObArray, detail::free_array<Element>>;

 public:
  using pointer = typename Traits::pointer;  ///< How elements read: `char*`, `T*`.
  using value_type = pointer;                ///< The same as pointer.
  /// Random-access iterator giving each element as pointer, by value.
  using iterator = typename ArrayView<std::remove_pointer_t<pointer>>::iterator;
  using const_iterator = iterator;  ///< The same as iterator.

  /**
   * @brief Makes a new, empty array (zoNewObArray)
   * @param initial_size the number of elements it has room for before it
   *        grows. The owner tests false when memory is short or the size
   *        is negative.
   */
  explicit ObArray(int32_t initial_size = 0) : Base(zoNewObArray(initial_size)) {}
  /**
   * @brief Takes over an array
   * @param adopted an array made by zoNewObArray whose elements are all
   *        @p Element (or NULL), or NULL.
   */
  explicit ObArray(ZoObArray *adopted) noexcept : Base(adopted) {}

  using Base::operator bool;
  /// @brief The array held @return the array, or NULL; the same as get().
  ZoObArray *native() const noexcept { return get(); }
  using Base::get;
  using Base::operator->;
  using Base::release;
  using Base::reset;

  /**
   * @brief Adds an element at the end (the Add slot)
   * @param element the element; the array owns it once added.
   * @return true when added; false when no array is held or it cannot grow,
   *         the element then released as the argument ends.
   * @par Complexity
   * Amortized constant.
   */
  bool push_back(Element element) {
    ZoObArray *array = get();
    if (array == nullptr || array->Add(array, Traits::get(element)) != 0) return false;
    Traits::release(element);
    return true;
  }
  /**
   * @brief Adds a copy of text at the end (arrays of zudiri::String only)
   * @param text the text; it must not hold a NUL byte.
   * @return true when added; false when the text holds a NUL byte (errno
   *         EINVAL), memory is short (errno ENOMEM) or the array cannot grow.
   */
  template <typename E = Element, std::enable_if_t<std::is_same_v<E, String>, int> = 0>
  bool push_back(std::string_view text) {
    String s = make_string(text);
    return s && push_back(std::move(s));
  }

  /// @brief The number of elements (constant time) @return the count; 0 without an array.
  std::size_t size() const noexcept { return view().size(); }
  /// @brief Whether there is no element @return size() == 0.
  bool empty() const noexcept { return size() == 0; }
  /**
   * @brief An element, unchecked
   * @param index its position, below size().
   * @return the element.
   */
  pointer operator[](std::size_t index) const noexcept { return view()[index]; }
  /// @brief Iterator to the first element @return the iterator.
  iterator begin() const noexcept { return view().begin(); }
  /// @brief Iterator past the last element @return the iterator.
  iterator end() const noexcept { return view().end(); }
  /**
   * @brief The elements seen as another type
   * @tparam U the type to see them as (`const char` for strings, say).
   * @return a view of the array.
   */
  template <typename U>
  ArrayView<U> as() const noexcept {
    return ArrayView<U>(get());
  }

 private:
  ArrayView<std::remove_pointer_t<pointer>> view() const noexcept {
    return ArrayView<std::remove_pointer_t<pointer>>(get());
  }
};

/**
 * @brief Makes a new array owner
 * @tparam Element the element type (see ElementTraits).
 * @param initial_size the room it has before it grows.
 * @return the owner; it tests false when memory is short or the size is
 *         negative.
 */
template <typename Element = String>
ObArray<Element> make_array(int32_t initial_size = 0) {
  return ObArray<Element>(initial_size);
}
/**
 * @brief Makes a new list owner
 * @tparam Element the element type (see ElementTraits).
 * @return the owner; it tests false when memory is short.
 */
template <typename Element = String>
ObList<Element> make_list() {
  return ObList<Element>();
}

// ---- profiles ------------------------------------------------------------

/// @cond ZUDIRI_DETAIL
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

/// @endcond

/**
 * @brief Each section's name in a profile, in file order
 *
 * A view of the profile's list of sections, as Profile::sections() gives
 * it: begin() and end() (bidirectional iterators giving each name as a
 * std::string_view, "" for a section without one), size() and empty()
 * (constant time) and native(), the list viewed. The names are the
 * profile's own text and the iterators are invalidated by a removal, a
 * save or a reset. Under C++20 it is a std::ranges::bidirectional_range.
 */
using SectionRange = detail::NodeRange<detail::SectionName>;
/**
 * @brief Each (key, value) of one profile section, in file order
 *
 * As SectionRange, for the entries of one section (Profile::entries()):
 * each element is a `std::pair<std::string_view, std::string_view>`, ""
 * where the file had nothing.
 */
using EntryRange = detail::NodeRange<detail::EntryTexts>;

/**
 * @brief Owner of a file object (ZoFile), released with zoFreeFile
 *
 * A zudiri::Owner: a std::unique_ptr whose deleter calls zoFreeFile, which
 * closes the file. Its slots are reached through `->` with get() as their
 * first argument, as in C.
 *
 * @code
 * std::string path = zudiri::temp_name();
 * zudiri::File file = zudiri::open_file(path, "wb");
 * if (file) file->Puts(file.get(), "line\n");
 * file.reset();  // closes it
 * std::error_code ec;
 * zudiri::remove(path, ec);
 * @endcode
 */
using File = Owner<ZoFile, zoFreeFile>;

/**
 * @brief Owner of a profile file held in memory (ZoProfile)
 *
 * It loads the file when made (zoNewProfile) and writes back the changes
 * made since then when save() is called or, as zoFreeProfile does, when it
 * ends (or is reset, or assigned to) having changed. The write carries only
 * those changes into the file as it is at that moment, under the library's
 * lock, so other lines and other writers' changes stay.
 *
 * Ending cannot report anything: when the write-back in the destructor or
 * in reset() fails, the changes are lost without a word (errno is left with
 * the cause, as zoFreeProfile leaves it). Call save() before the end to
 * learn of a failure.
 *
 * Changes made through native() are written back too once its `modified`
 * field is set (SetString sets it), as with the C interface; set(),
 * remove(), remove_everywhere() and remove_section() also keep a record of
 * their changes, so that a failed save() can make them again.
 *
 * It may hold no profile (the file could not be loaded, or after a move or
 * release()): it then tests false, reads as empty and refuses changes
 * (EBADF). Built on zudiri::Owner: get(), `->` and the test for emptiness
 * are std::unique_ptr's; release() and reset() also drop the record of
 * changes. Names are compared without regard to the case of ASCII letters.
 * Lookups are linear in the number of sections and entries.
 *
 * @code
 * std::string path = zudiri::temp_name();
 * std::error_code ec;
 * zudiri::Profile profile = zudiri::Profile::create(path, ec);
 * if (profile) {
 *   profile.set("net", "port", "8080", ec);
 *   long port = profile.get_long("net", "port").value_or(80);  // 8080
 *   for (auto [key, value] : profile.entries("net"))
 *     port += static_cast<long>(key.size() + value.size());
 *   if (port > 0) profile.save(ec);  // or let it end
 * }
 * profile.reset();
 * zudiri::remove(path, ec);
 * @endcode
 */
class Profile : private Owner<ZoProfile, zoFreeProfile> {
  using Base = Owner<ZoProfile, zoFreeProfile>;

 public:
  /// @brief Holds no profile
  Profile() noexcept = default;
  /**
   * @brief Loads a profile file
   *
   * A missing file is not created (see create()).
   * @param path the file, below 260 bytes.
   * @throws std::bad_alloc. A file that cannot be loaded is no exception:
   *         the profile then tests false (the overload taking @p ec says
   *         why).
   */
  explicit Profile(const path_arg &path) {
    std::error_code ignored;
    open(path.text(), ignored);
  }
  /**
   * @brief Loads a profile file, reporting a failure
   * @param path the file, below 260 bytes.
   * @param ec cleared on success, else set from errno (the profile then
   *        tests false): ENOENT for a missing file, EINVAL for an empty path,
   *        one holding a NUL byte or a file that is not a regular file,
   *        ENAMETOOLONG, EACCES, EISDIR, ENOMEM.
   */
  Profile(const path_arg &path, std::error_code &ec) { open(path.text(), ec); }
  /**
   * @brief Takes over a profile object
   * @param adopted a profile made by zoNewProfile, or NULL.
   */
  explicit Profile(ZoProfile *adopted) noexcept : Base(adopted) {}
  /**
   * @brief Takes over another's profile and its record of changes
   * @param other the profile to take; it holds none afterwards.
   */
  Profile(Profile &&other) noexcept
      : Base(std::move(static_cast<Base &>(other))),
        unsaved_(std::move(other.unsaved_)),
        last_set_(std::move(other.last_set_)),
        removed_(std::move(other.removed_)) {}
  /**
   * @brief Ends the profile held, as reset() does, and takes over another's
   * @param other the profile to take; it holds none afterwards.
   * @return `*this`.
   */
  Profile &operator=(Profile &&other) noexcept {
    if (this != &other) {
      reset(other.Base::release());
      unsaved_ = std::move(other.unsaved_);
      last_set_ = std::move(other.last_set_);
      removed_ = std::move(other.removed_);
    }
    return *this;
  }
  Profile(const Profile &) = delete;             ///< Not copyable.
  Profile &operator=(const Profile &) = delete;  ///< Not copyable.
  /// @brief Writes the changes back, if any, as reset() does; a failure is not reported
  ~Profile() { reset(); }

  /**
   * @brief Loads a profile file, first making it, empty, when there is none
   *
   * The file is made exclusively: a name that turns out to be there (made
   * meanwhile, or a symbolic link leading nowhere, which is never written
   * through) is only loaded.
   * @param path the file, below 260 bytes; its directory must exist.
   * @param ec cleared on success, else set from errno: EACCES when the
   *        directory may not be written, ENOENT when it is missing, EINVAL
   *        for an empty path or one holding a NUL byte, and the errors of
   *        the constructor.
   * @return the loaded profile; one that tests false on failure.
   */
  static Profile create(const path_arg &path, std::error_code &ec) {
    Profile profile;
    detail::CText p(path.text());
    if (!detail::usable(ec, p)) return profile;
    errno = 0;
    profile.Base::reset(zoNewProfile(p.c_str()));
    if (!profile && errno == ENOENT) {
      errno = 0;
      File made(zoNewFile(p.c_str(), "wbx"));
      if (made || errno == EEXIST) {
        errno = 0;
        profile.Base::reset(zoNewProfile(p.c_str()));
      }
    }
    if (!profile) ec = detail::last_error();
    return profile;
  }
  /**
   * @brief Loads a profile file, first making it when there is none
   * @param path the file, below 260 bytes; its directory must exist.
   * @return the loaded profile.
   * @throws std::filesystem::filesystem_error naming the path and saying
   *         what is wrong with it, with the error create(path, ec) reports.
   */
  static Profile create(const path_arg &path) {
    std::error_code ec;
    Profile profile = create(path, ec);
    if (ec)
      throw std::filesystem::filesystem_error(message("zudiri::Profile::create", path.text(), ec),
                                              std::filesystem::path(std::string(path.text())), ec);
    return profile;
  }

  // Whether the file was loaded, as a std::fstream says whether it opened.
  using Base::operator bool;
  /// @brief The profile object held @return the object, or NULL; the same as get().
  ZoProfile *native() const noexcept { return get(); }
  // As the owner it replaces (a std::unique_ptr) offered them.
  using Base::get;
  using Base::operator->;
  /**
   * @brief Whether no profile is held
   * @param p the profile.
   * @return `!p`.
   */
  friend bool operator==(const Profile &p, std::nullptr_t) noexcept { return !p; }
  /**
   * @brief Whether a profile is held
   * @param p the profile.
   * @return `bool(p)`.
   */
  friend bool operator!=(const Profile &p, std::nullptr_t) noexcept { return static_cast<bool>(p); }
  /**
   * @brief Hands the object over without writing anything back
   *
   * The record of changes is dropped; the caller writes the object back
   * and releases it with zoFreeProfile.
   * @return the object, or NULL.
   */
  ZoProfile *release() noexcept {
    release_removed();
    forget_changes();
    return Base::release();
  }
  /**
   * @brief Ends the profile held and holds another
   *
   * The profile held is written back if it changed (zoFreeProfile; a
   * failure is not reported, errno is left with its cause: see save()) and
   * released, with the record of changes.
   * @param profile a profile made by zoNewProfile to take over, or NULL.
   */
  void reset(ZoProfile *profile = nullptr) noexcept {
    Base::reset(profile);
    release_removed();
    forget_changes();
  }

  /**
   * @brief Writes the changes into the file now
   *
   * Writes the changes made since the profile was loaded (or last saved).
   * The C interface saves only as it frees the object, so this frees it
   * and loads the file again: afterwards the profile holds the file as it
   * then is, other writers' changes included, and every view it lent
   * before is invalid. Nothing is written when nothing changed.
   *
   * On failure the file is left as it was and the changes made through
   * set(), remove(), remove_everywhere() and remove_section() are made
   * again on the file as loaded anew, so that they stay in the profile for
   * another save (those made through native() are lost); when the file
   * cannot even be loaded again, the profile tests false. errno is left
   * with the value of @p ec.
   * @param ec cleared when the file holds the changes (or there were none),
   *        else set: EBADF when no profile is held, EACCES or EROFS when the
   *        file or its directory may not be written, ENOSPC, ETIMEDOUT when
   *        another writer held the file's lock for 10 seconds, EINVAL when a
   *        name or value changed through native() cannot be written as one
   *        line; or the error of loading the file again after a successful
   *        write.
   * @par Complexity
   * Linear in the size of the file, read and written once and read again.
   */
  void save(std::error_code &ec) noexcept {
    ec.clear();
    if (!*this) return detail::fail(ec, std::errc::bad_file_descriptor);
    if (get()->modified == 0) return forget_changes();
    char path[sizeof get()->fileName];
    std::memcpy(path, get()->fileName, sizeof path);
    ZoProfile *old = Base::release();
    zoFreeProfile(&old);  // writes back, leaving errno 0 or the cause
    const int written = errno;
    release_removed();
    errno = 0;
    Base::reset(zoNewProfile(path));
    // An errno value, not an error_code: gcc 12 takes a copied error_code
    // for a dangling pointer here (x86-64).
    const int loaded = *this ? 0 : detail::last_error().value();
    if (written == 0) {
      forget_changes();
      ec = loaded != 0 ? std::error_code(loaded, std::generic_category()) : std::error_code();
    } else {
      ec = std::error_code(written, std::generic_category());
      if (*this) {
        redo_changes();
      } else {
        forget_changes();
      }
    }
    errno = ec.value();
  }
  /**
   * @brief Writes the changes into the file now, as save(ec) does
   * @throws std::system_error (EBADF) when no profile is held, else
   *         std::filesystem::filesystem_error naming the file, with the
   *         error save(ec) reports; std::bad_alloc.
   */
  void save() {
    std::string path = get() != nullptr ? std::string(get()->fileName) : std::string();
    std::error_code ec;
    save(ec);
    if (!ec) return;
    if (path.empty()) detail::throw_error("zudiri::Profile::save", "no profile is held", ec);
    std::string what = "zudiri::Profile::save";
    if (ec == std::errc::invalid_argument)
      what += ": a name or value changed through native() cannot be written as one line";
    throw std::filesystem::filesystem_error(what, std::filesystem::path(path), ec);
  }

  /**
   * @brief The value of a key, as a view
   *
   * Looks in the first section of that name for the first entry of that
   * key (letter case aside). The view lends the profile's own text: it
   * stays valid until the key is set or removed, its section is removed,
   * or the profile is saved, reset or ends; keep a copy (get_string()) past
   * any of these.
   * @param section the section's name.
   * @param key the key.
   * @return the value; nothing when the section or key is missing, no
   *         profile is held or a name holds a NUL byte (errno EINVAL); ""
   *         when the value is empty.
   * @throws std::bad_alloc.
   */
  std::optional<std::string_view> get(std::string_view section, std::string_view key) const {
    detail::CText s(section), k(key);
    std::error_code ec;
    if (get() == nullptr || !detail::usable(ec, s, k)) return std::nullopt;
    static const char absent[] = "";
    const char *value = get()->GetString(get(), s.c_str(), k.c_str(), absent);
    if (value != absent) return std::string_view(value);
    // The default also stands for an empty value: tell the two apart.
    for (auto entry : entries(section))
      if (detail::same_name(entry.first, key)) return std::string_view();
    return std::nullopt;
  }
  /**
   * @brief The value of a key, as a copy
   *
   * As get(section, key), but a copy, which the profile's later changes
   * leave alone.
   * @param section the section's name.
   * @param key the key.
   * @return the value; nothing when the section or key is missing (or a
   *         name holds a NUL byte, errno EINVAL), "" when the value is empty.
   * @throws std::bad_alloc.
   */
  std::optional<std::string> get_string(std::string_view section, std::string_view key) const {
    std::optional<std::string_view> value = get(section, key);
    return value ? std::optional<std::string>(std::in_place, *value) : std::nullopt;
  }
  /**
   * @brief The value of a key as a whole decimal number
   *
   * The whole value must be the number, with an optional '+' or '-' sign:
   * no blanks, no other text.
   * @param section the section's name.
   * @param key the key.
   * @return the number; nothing when the value is missing, is not a number
   *         (errno EINVAL) or does not fit a long (errno ERANGE).
   * @throws std::bad_alloc.
   */
  std::optional<long> get_long(std::string_view section, std::string_view key) const {
    std::optional<std::string_view> value = get(section, key);
    return value ? detail::parse_long(*value) : std::nullopt;
  }

  /**
   * @brief Sets the value of a key
   *
   * Sets the first entry of the key in the first section of that name
   * (letter case aside), adding the section or the key where it is
   * missing (ZoProfile::SetString); an empty value is stored as absent and
   * reads as "". The file changes when the profile is saved.
   * @param section the section's name.
   * @param key the key.
   * @param value the value.
   * @param ec cleared on success, else set, and nothing changes: EINVAL
   *        when the file could not read the names and value back as given
   *        (a NUL byte or a line break in any of them, ']' in the section
   *        name, '=' in the key or ';', '#' or '[' first in it, or a line
   *        longer than 255 bytes), EBADF when no profile is held, ENOMEM.
   * @throws std::bad_alloc.
   */
  void set(std::string_view section, std::string_view key, std::string_view value,
           std::error_code &ec) {
    detail::CText s(section), k(key), v(value);
    if (!detail::usable(ec, s, k, v)) return;
    if (get() == nullptr) return detail::fail(ec, std::errc::bad_file_descriptor);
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
    if (get()->SetString(get(), s.c_str(), k.c_str(), v.c_str()) != 0) {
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
  /**
   * @brief Sets the value of a key, as set(section, key, value, ec) does
   * @param section the section's name.
   * @param key the key.
   * @param value the value.
   * @throws std::system_error with the error the other overload reports,
   *         its message saying what is wrong with the names or value.
   */
  void set(std::string_view section, std::string_view key, std::string_view value) {
    std::error_code ec;
    set(section, key, value, ec);
    if (ec)
      detail::throw_error("zudiri::Profile::set",
                          ec == std::errc::invalid_argument
                              ? detail::unwritable(section, key, value)
                          : get() == nullptr ? "no profile is held"
                                             : std::string(),
                          ec);
  }

  /**
   * @brief Removes a key from the first section of that name
   *
   * Removes every entry of that key in the first section of that name,
   * letter case aside; the section stays. The file changes when the
   * profile is saved: only those lines go.
   * @param section the section's name.
   * @param key the key.
   * @param ec cleared unless the section or key holds a NUL byte (EINVAL)
   *        or no profile is held (EBADF).
   * @return whether there was such a key; false on failure.
   * @throws std::bad_alloc.
   */
  bool remove(std::string_view section, std::string_view key, std::error_code &ec) {
    return remove_key(section, key, false, ec);
  }
  /**
   * @brief Removes a key, as remove(section, key, ec) does
   * @param section the section's name.
   * @param key the key.
   * @return whether there was such a key.
   * @throws std::system_error with the error the other overload reports.
   */
  bool remove(std::string_view section, std::string_view key) {
    std::error_code ec;
    bool removed = remove(section, key, ec);
    if (ec) throw_removal_error("zudiri::Profile::remove", section, key, ec);
    return removed;
  }

  /**
   * @brief Removes a key from every section of that name
   *
   * As remove(), but in every section of that name, as remove_section()
   * reaches them all: only those lines go when the profile is saved.
   * @param section the section's name.
   * @param key the key.
   * @param ec as remove() sets it.
   * @return whether any of them held the key; false on failure.
   * @throws std::bad_alloc.
   */
  bool remove_everywhere(std::string_view section, std::string_view key, std::error_code &ec) {
    return remove_key(section, key, true, ec);
  }
  /**
   * @brief Removes a key from every section of that name, throwing on failure
   * @param section the section's name.
   * @param key the key.
   * @return whether any of them held the key.
   * @throws std::system_error with the error the other overload reports.
   */
  bool remove_everywhere(std::string_view section, std::string_view key) {
    std::error_code ec;
    bool removed = remove_everywhere(section, key, ec);
    if (ec) throw_removal_error("zudiri::Profile::remove_everywhere", section, key, ec);
    return removed;
  }

  /**
   * @brief Removes every section of that name with all its keys
   *
   * Letter case aside. The file changes when the profile is saved: those
   * headers go with every line up to the next header.
   * @param section the section's name.
   * @param ec as remove() sets it.
   * @return whether there was such a section; false on failure.
   * @throws std::bad_alloc.
   */
  bool remove_section(std::string_view section, std::error_code &ec) {
    if (!removable(ec, section, {})) return false;
    Change change{Change::kRemoveSection, std::string(section), std::string(), std::string()};
    unsaved_.reserve(unsaved_.size() + 1);
    if (!erase_sections(section)) return false;
    last_set_.clear();
    unsaved_.push_back(std::move(change));
    return true;
  }
  /**
   * @brief Removes every section of that name, throwing on failure
   * @param section the section's name.
   * @return whether there was such a section.
   * @throws std::system_error with the error the other overload reports.
   */
  bool remove_section(std::string_view section) {
    std::error_code ec;
    bool removed = remove_section(section, ec);
    if (ec) throw_removal_error("zudiri::Profile::remove_section", section, {}, ec);
    return removed;
  }

  /**
   * @brief Each section's name, in file order
   *
   * The range views the profile's list: a removal, save or reset
   * invalidates its iterators, as erase does a container's.
   * @return the range; empty when no profile is held.
   */
  SectionRange sections() const noexcept {
    return SectionRange(get() != nullptr ? get()->sections : nullptr);
  }
  /**
   * @brief Each (key, value) of the first section of that name, in file order
   *
   * Invalidated as sections() is.
   * @param section the section's name, letter case aside.
   * @return the range; empty when the section is missing.
   * @par Complexity
   * Linear in the number of sections.
   */
  EntryRange entries(std::string_view section) const noexcept {
    ZoObList *list = first_section(section);
    return list != nullptr ? EntryRange(list) : EntryRange();
  }

 private:
  // A change made through the members, kept until it is saved.
  struct Change {
    enum Kind { kSet, kRemoveKey, kRemoveKeyEverywhere, kRemoveSection } kind;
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
    Base::reset(zoNewProfile(p.c_str()));
    if (!*this) ec = detail::last_error();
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
    if (get() != nullptr) return true;
    detail::fail(ec, std::errc::bad_file_descriptor);
    return false;
  }

  [[noreturn]] void throw_removal_error(const char *where, std::string_view section,
                                        std::string_view key, std::error_code ec) const {
    std::string reason = get() == nullptr ? "no profile is held" : std::string();
    if (ec == std::errc::invalid_argument) {
      reason = detail::nul_in("section name", section);
      if (reason.empty()) reason = detail::nul_in("key", key);
    }
    detail::throw_error(where, reason, ec);
  }

  ZoObList *first_section(std::string_view name) const noexcept {
    for (ZoObList *list : ListView<ZoObList>(get() != nullptr ? get()->sections : nullptr))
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
  // Removes the key from the first section of that name, or from every one,
  // and records the change for the next save.
  bool remove_key(std::string_view section, std::string_view key, bool every, std::error_code &ec) {
    if (!removable(ec, section, key)) return false;
    std::string name = folded(section, key);
    Change change{every ? Change::kRemoveKeyEverywhere : Change::kRemoveKey, std::string(section),
                  std::string(key), std::string()};
    unsaved_.reserve(unsaved_.size() + 1);
    if (!erase_key(section, key, every)) return false;
    last_set_.erase(name);
    unsaved_.push_back(std::move(change));
    return true;
  }
  // The key's entries in the first section of that name, or in every one.
  bool erase_key(std::string_view section, std::string_view key, bool every = false) noexcept {
    bool erased = false;
    for (ZoObList *list : ListView<ZoObList>(get()->sections)) {
      if (list == nullptr || !detail::same_name(detail::text_of(list->GetName(list)), section))
        continue;
      for (ZoObListNode *node = list->GetHead(list); node != nullptr;) {
        ZoObListNode *next = list->GetNext(list, node);
        auto *entry = static_cast<ZoProfileEntry *>(list->GetData(list, node));
        if (entry != nullptr && detail::same_name(detail::text_of(entry->key), key)) {
          keep_removed(list->Remove(list, entry), false);
          erased = true;
        }
        node = next;
      }
      if (!every) break;
    }
    if (erased) get()->modified = 1;
    return erased;
  }

  bool erase_sections(std::string_view name) noexcept {
    ZoObList *sections = get()->sections;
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
    if (erased) get()->modified = 1;
    return erased;
  }

  // Makes the kept changes again, in order, on the profile loaded anew.
  void redo_changes() noexcept {
    for (const Change &change : unsaved_) {
      switch (change.kind) {
        case Change::kSet:
          get()->SetString(get(), change.section.c_str(), change.key.c_str(), change.value.c_str());
          break;
        case Change::kRemoveKey: erase_key(change.section, change.key); break;
        case Change::kRemoveKeyEverywhere: erase_key(change.section, change.key, true); break;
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

  std::vector<Change> unsaved_;
  // Where in unsaved_ the set of each key (by folded()) is, while no
  // removal came after it.
  std::unordered_map<std::string, std::size_t> last_set_;
  std::vector<std::pair<void *, bool>> removed_;  // element, whether a section
};

/**
 * @brief Loads a profile file: Profile(path)
 * @param path the file, below 260 bytes.
 * @return the profile; one that tests false when the file cannot be loaded.
 * @throws std::bad_alloc.
 */
inline Profile open_profile(const path_arg &path) { return Profile(path); }

/**
 * @brief Reads one value straight from a profile file (zoGetProfileStr)
 *
 * Looks in the first section of that name for the key, letter case aside,
 * without loading the whole file. Only the first 255 bytes of a line are
 * read.
 * @param file the profile file.
 * @param section the section's name.
 * @param key the key.
 * @return the value, trimmed of blanks; nothing when the file, the section
 *         or the key is missing or cannot be read, or an argument holds a
 *         NUL byte (errno EINVAL); "" when the value is empty.
 * @throws std::bad_alloc.
 */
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

/**
 * @brief Reads one value straight from a profile file as a whole decimal number
 * @param file the profile file.
 * @param section the section's name.
 * @param key the key.
 * @return the number, as Profile::get_long() reads it; nothing when the
 *         value is missing, is not a number (errno EINVAL) or does not fit
 *         (errno ERANGE).
 * @throws std::bad_alloc.
 */
inline std::optional<long> get_profile_long(const path_arg &file, std::string_view section,
                                            std::string_view key) {
  std::optional<std::string> value = get_profile(file, section, key);
  return value ? detail::parse_long(*value) : std::nullopt;
}

/**
 * @brief Writes one value straight into a profile file (zoSetProfileStr)
 *
 * Replaces the first line of that key in the first section of that name,
 * or adds it (and the section, and the file) where it is missing; the
 * other lines keep their bytes.
 * @param file the profile file; its directory must exist.
 * @param section the section's name.
 * @param key the key.
 * @param value the value.
 * @return true when written; false with errno set when not: EINVAL when an
 *         argument holds a NUL byte or a name or value cannot be written as
 *         one line, and the errors of zoSetProfileStr.
 * @throws std::bad_alloc.
 */
inline bool set_profile(const path_arg &file, std::string_view section, std::string_view key,
                        std::string_view value) {
  detail::CText f(file.text()), s(section), k(key), v(value);
  std::error_code ec;
  if (!detail::usable(ec, f, s, k, v)) return false;
  return zoSetProfileStr(f.c_str(), s.c_str(), k.c_str(), v.c_str()) == 0;
}

/**
 * @brief Opens a file into a new file object (zoNewFile)
 * @param path the file, below 260 bytes.
 * @param mode an fopen mode ("rb", "wb", "ab", "wbx", ...).
 * @return the owner of the object; an empty one, with errno set, when the
 *         file cannot be opened or @p path holds a NUL byte (EINVAL).
 * @throws std::bad_alloc.
 */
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

/// @cond ZUDIRI_DETAIL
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

/// @endcond

/**
 * @brief What copy_file() does with a target that exists already
 *
 * Unlike std::filesystem, replacing it is the default.
 */
enum class copy_options {
  overwrite_existing = 0,  ///< Replace it.
  skip_existing = 1,       ///< Leave it, which is no error: copy_file() returns false.
  /// Leave it and fail with EEXIST: what skip_existing was called before it
  /// took the standard's name and behaviour. Deprecated.
  keep_existing [[deprecated("use skip_existing, which is no error")]] = 2,
};

/**
 * @brief Copies a file (zoCopyFile)
 *
 * Copies the bytes of @p from to @p to, which is replaced only once the
 * copy is whole: a failed copy leaves it as it was. A symbolic link at
 * @p to is written through; a directory, a special file or a dangling link
 * there is refused.
 * @param from the file to copy.
 * @param to the copy, below the system's path limit.
 * @param options what to do when @p to exists.
 * @param ec cleared unless it fails: ENOENT when @p from is missing (also
 *        with skip_existing), EEXIST for copy_options::keep_existing,
 *        EISDIR, EACCES, ENOSPC, EINVAL for a path holding a NUL byte or a
 *        target that is not a regular file, and the errors of zoCopyFile.
 * @return true when it copied; false when it did not, either because
 *         @p to exists and @p options is skip_existing (@p ec clear) or on
 *         failure.
 * @throws std::bad_alloc.
 * @par Complexity
 * Linear in the size of the file.
 */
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
/**
 * @brief Copies a file, replacing an existing target
 * @param from the file to copy.
 * @param to the copy.
 * @param ec as copy_file(from, to, options, ec) sets it.
 * @return true when it copied; false on failure.
 * @throws std::bad_alloc.
 */
inline bool copy_file(const path_arg &from, const path_arg &to, std::error_code &ec) {
  return copy_file(from, to, copy_options::overwrite_existing, ec);
}
/**
 * @brief Copies a file, throwing on failure
 * @param from the file to copy.
 * @param to the copy.
 * @param options what to do when @p to exists.
 * @return true when it copied; false when @p to exists and @p options is
 *         skip_existing.
 * @throws std::filesystem::filesystem_error naming both paths, with the
 *         error the overload taking an error code reports.
 *
 * @code
 * std::string from = zudiri::temp_name(), to = zudiri::temp_name();
 * zudiri::set_profile(from, "s", "k", "v");  // makes a small file
 * bool copied = zudiri::copy_file(from, to);
 * bool again = zudiri::copy_file(from, to, zudiri::copy_options::skip_existing);  // false
 * zudiri::remove(from);
 * zudiri::remove(to);
 * static_cast<void>(copied && !again);
 * @endcode
 */
inline bool copy_file(const path_arg &from, const path_arg &to,
                      copy_options options = copy_options::overwrite_existing) {
  std::error_code ec;
  bool copied = copy_file(from, to, options, ec);
  if (ec) detail::throw_file_error("zudiri::copy_file", ec, from, &to);
  return copied;
}

/**
 * @brief Moves a file, replacing the target (zoMoveFile)
 *
 * Where @p from is a regular file on the file system of @p to's directory,
 * it is renamed over @p to in one step: there are never two copies or
 * none. Otherwise (another file system, or @p from is a symbolic link or
 * another kind of file) it is copied as copy_file() copies, replacing
 * @p to, and then removed: a symbolic link is replaced by a copy of what it
 * leads to, a directory is refused (EISDIR), and when the removal fails the
 * copy stays and the call fails.
 * @param from the file to move.
 * @param to its new name; a symbolic link there is written through.
 * @param ec cleared unless it fails: ENOENT when @p from is missing,
 *        EINVAL when both name the same file or a path holds a NUL byte,
 *        EISDIR, EACCES, and the errors of zoCopyFile and zoRemoveFile.
 * @throws std::bad_alloc.
 */
inline void move_file(const path_arg &from, const path_arg &to, std::error_code &ec) {
  detail::CText f(from.text()), t(to.text());
  if (detail::usable(ec, f, t)) detail::run(ec, [&] { return zoMoveFile(f.c_str(), t.c_str()); });
}
/**
 * @brief Moves a file, throwing on failure
 * @param from the file to move.
 * @param to its new name.
 * @throws std::filesystem::filesystem_error naming both paths, with the
 *         error move_file(from, to, ec) reports.
 */
inline void move_file(const path_arg &from, const path_arg &to) {
  std::error_code ec;
  move_file(from, to, ec);
  if (ec) detail::throw_file_error("zudiri::move_file", ec, from, &to);
}

/**
 * @brief Makes a directory and every missing parent (zoCreateDirectory)
 *
 * A directory that is there already is no error. Unlike std::filesystem,
 * '\\' separates folders too, and it does not say whether it made
 * anything. The folders made before a failure stay.
 * @param path the directory; "" does nothing.
 * @param ec cleared unless it fails: ENOTDIR or EEXIST when a file stands
 *        in the way, EACCES, EROFS, ENOSPC, ENAMETOOLONG, EINVAL for a path
 *        holding a NUL byte.
 * @throws std::bad_alloc.
 */
inline void create_directories(const path_arg &path, std::error_code &ec) {
  detail::CText p(path.text());
  if (detail::usable(ec, p)) detail::run(ec, [&] { return zoCreateDirectory(p.c_str()); });
}
/**
 * @brief Makes a directory and every missing parent, throwing on failure
 * @param path the directory.
 * @throws std::filesystem::filesystem_error naming the path, with the
 *         error create_directories(path, ec) reports.
 *
 * @code
 * std::filesystem::path top = zudiri::temp_name(nullptr, "d");
 * zudiri::create_directories(top / "a" / "b");
 * bool removed = zudiri::remove_all(top);  // true
 * static_cast<void>(removed);
 * @endcode
 */
inline void create_directories(const path_arg &path) {
  std::error_code ec;
  create_directories(path, ec);
  if (ec) detail::throw_file_error("zudiri::create_directories", ec, path);
}

/**
 * @brief Removes a directory with everything in it (zoRemoveDirectory)
 *
 * Links inside are removed, never followed, and a mount point inside stops
 * the removal (EXDEV). As in std::filesystem, a directory that is not
 * there is no error; unlike it, a file or link is not removed (ENOTDIR),
 * and what was removed is not counted. Busy entries are retried for up to
 * 10 seconds each.
 * @param directory the directory.
 * @param ec cleared unless it fails: ENOTDIR, EACCES, EPERM, EBUSY, EXDEV,
 *        ENAMETOOLONG, EINVAL for a path holding a NUL byte.
 * @return true when it removed the directory, false when there was none or
 *         on failure.
 * @throws std::bad_alloc.
 * @par Complexity
 * Linear in the number of entries in the tree.
 */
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
/**
 * @brief Removes a directory with everything in it, throwing on failure
 * @param directory the directory.
 * @return true when it removed the directory, false when there was none.
 * @throws std::filesystem::filesystem_error naming the path, with the
 *         error remove_all(directory, ec) reports.
 */
inline bool remove_all(const path_arg &directory) {
  std::error_code ec;
  bool removed = remove_all(directory, ec);
  if (ec) detail::throw_file_error("zudiri::remove_all", ec, directory);
  return removed;
}

/**
 * @brief Renames a file or directory, replacing an existing target
 *
 * As std::filesystem::rename does. Where @p to is missing, any kind of
 * file is renamed (zoRenameFile, which retries a busy file for up to
 * @p wait). The C interface has no rename that replaces, so an existing
 * @p to is replaced by zoMoveFile: in one step within a file system.
 * Unlike the standard's: across file systems a regular file is copied and
 * the source removed (the standard's fails with EXDEV there), a symbolic
 * link in @p from is replaced by a copy of what it leads to where @p to
 * exists, a directory never takes the place of anything (EISDIR or the
 * like), and two spellings of one name are refused (EINVAL). A name
 * renamed to itself stays, as with rename(2).
 * @param from the current name.
 * @param to the new name.
 * @param ec cleared unless it fails: ENOENT when @p from is missing,
 *        EISDIR, EACCES, EXDEV when a directory or a dangling link would
 *        cross file systems, EINVAL when @p wait is under one second or a path holds a NUL
 *        byte.
 * @param wait how long to retry a busy file; whole seconds, at least one.
 * @throws std::bad_alloc.
 */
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
/**
 * @brief Renames a file or directory, throwing on failure
 * @param from the current name.
 * @param to the new name.
 * @param wait how long to retry a busy file; whole seconds, at least one.
 * @throws std::filesystem::filesystem_error naming both paths, with the
 *         error rename(from, to, ec, wait) reports.
 *
 * @code
 * std::string a = zudiri::temp_name(), b = zudiri::temp_name();
 * zudiri::set_profile(a, "s", "k", "v");
 * zudiri::rename(a, b);  // b replaced if it was there
 * std::error_code ec;
 * zudiri::remove(b, ec, std::chrono::seconds(2));
 * @endcode
 */
inline void rename(const path_arg &from, const path_arg &to,
                   std::chrono::seconds wait = std::chrono::seconds(1)) {
  std::error_code ec;
  rename(from, to, ec, wait);
  if (ec) detail::throw_file_error("zudiri::rename", ec, from, &to, detail::wait_problem(ec, wait));
}

/**
 * @brief Removes a file (zoRemoveFile)
 *
 * Removes a file or a link, never what it leads to, retrying a busy one for
 * up to @p wait. As in std::filesystem, a file that is not there is no
 * error; unlike it, a directory is not removed.
 * @param path the file.
 * @param ec cleared unless it fails: EISDIR (or EPERM) for a directory,
 *        EACCES, EBUSY, EINVAL when @p wait is under one second or the path
 *        holds a NUL byte.
 * @param wait how long to retry a busy file; whole seconds, at least one.
 * @return true when it removed the file, false when there was none or on
 *         failure.
 * @throws std::bad_alloc.
 */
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
/**
 * @brief Removes a file, throwing on failure
 * @param path the file.
 * @param wait how long to retry a busy file; whole seconds, at least one.
 * @return true when it removed the file, false when there was none.
 * @throws std::filesystem::filesystem_error naming the path, with the error
 *         remove(path, ec, wait) reports.
 */
inline bool remove(const path_arg &path, std::chrono::seconds wait = std::chrono::seconds(1)) {
  std::error_code ec;
  bool removed = remove(path, ec, wait);
  if (ec)
    detail::throw_file_error("zudiri::remove", ec, path, nullptr, detail::wait_problem(ec, wait));
  return removed;
}

/**
 * @brief A named lock (zoLockFile), held from construction until it ends
 *
 * Owns the descriptor zoLockFile returns and gives it back with
 * zoUnLockFile when it ends, on release() or when it is assigned to. The
 * lock belongs to the open file: a second NamedLock on the same file, even
 * in the same thread, waits and fails like any other. The lock file stays
 * after the release. It moves but does not copy.
 *
 * @code
 * std::string path = zudiri::temp_name(nullptr, "lock");
 * {
 *   zudiri::NamedLock lock(path, 5);  // try for up to 5 seconds
 *   if (lock) zudiri::set_profile(path + ".ini", "run", "pid", "1");
 * }  // released here
 * zudiri::remove(path + ".ini");
 * zudiri::remove(path);
 * @endcode
 */
class NamedLock {
 public:
  /// @brief Holds no lock
  NamedLock() = default;
  /**
   * @brief Takes the lock, trying again while it is busy
   *
   * The lock file is made when missing. Whether the lock was taken is
   * read with held(); errno then says why not (EACCES when it stayed busy,
   * EINVAL when @p attempts is below 1 or the path holds a NUL byte,
   * ENOENT when the directory is missing).
   * @param path the lock file.
   * @param attempts how many seconds to keep trying, at least 1.
   * @throws std::bad_alloc.
   */
  explicit NamedLock(const path_arg &path, int32_t attempts = 1) {
    detail::CText p(path.text());
    std::error_code ec;
    if (detail::usable(ec, p)) fd_ = zoLockFile(p.c_str(), attempts);
  }
  /**
   * @brief Takes over another's lock
   * @param other the lock; it holds none afterwards.
   */
  NamedLock(NamedLock &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  /**
   * @brief Releases the lock held and takes over another's
   * @param other the lock; it holds none afterwards.
   * @return `*this`.
   */
  NamedLock &operator=(NamedLock &&other) noexcept {
    if (this != &other) {
      release();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  NamedLock(const NamedLock &) = delete;             ///< Not copyable.
  NamedLock &operator=(const NamedLock &) = delete;  ///< Not copyable.
  /// @brief Releases the lock, if held
  ~NamedLock() { release(); }

  /// @brief Whether the lock is held @return true when held.
  bool held() const noexcept { return fd_ >= 0; }
  /// @brief Whether the lock is held @return held().
  explicit operator bool() const noexcept { return held(); }
  /// @brief Releases the lock, if held (zoUnLockFile); afterwards none is held
  void release() noexcept {
    if (fd_ >= 0) zoUnLockFile(fd_);
    fd_ = -1;
  }

 private:
  int32_t fd_ = -1;
};

/**
 * @brief A directory stream (zoOpenDir) that reads each entry in turn
 *
 * Owns the stream and closes it (zoCloseDir) when it ends, on close() or
 * when it is assigned to. A directory that does not exist, or a file,
 * reads as empty. The entries come in the order the system lists them,
 * "." and ".." included. It moves, mid-walk too, but does not copy.
 *
 * @code
 * std::size_t count = 0;
 * zudiri::DirStream dir(std::filesystem::temp_directory_path());
 * while (const auto *entry = dir.next())
 *   if (entry->d_name[0] != '.') ++count;
 * @endcode
 */
class DirStream {
 public:
  /// @brief Holds no stream
  DirStream() noexcept = default;
  /**
   * @brief Opens a directory
   *
   * is_open() is false when it cannot (errno says why: EACCES, EINVAL for
   * a path holding a NUL byte, ...).
   * @param path the directory; a symbolic link to one is followed.
   * @throws std::bad_alloc.
   */
  explicit DirStream(const path_arg &path) {
    detail::CText p(path.text());
    std::error_code ec;
    if (detail::usable(ec, p)) dir_ = zoOpenDir(p.c_str());
  }
  /**
   * @brief Takes over another's stream, where it stands
   * @param other the stream; it holds none afterwards.
   */
  DirStream(DirStream &&other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  /**
   * @brief Closes the stream held and takes over another's
   * @param other the stream; it holds none afterwards.
   * @return `*this`.
   */
  DirStream &operator=(DirStream &&other) noexcept {
    if (this != &other) {
      close();
      dir_ = std::exchange(other.dir_, nullptr);
    }
    return *this;
  }
  DirStream(const DirStream &) = delete;             ///< Not copyable.
  DirStream &operator=(const DirStream &) = delete;  ///< Not copyable.
  /// @brief Closes the stream, if open
  ~DirStream() { close(); }

  /// @brief Whether a stream is held @return true when open.
  bool is_open() const noexcept { return dir_ != nullptr; }
  /**
   * @brief Reads the next entry (zoReadDir)
   * @return the entry, valid until the next call or close(); NULL at the
   *         end, on failure (errno set; set it to 0 first to tell) or when
   *         no stream is held.
   */
  const ZoDirent *next() noexcept { return dir_ != nullptr ? zoReadDir(dir_) : nullptr; }
  /// @brief Closes the stream, if open (zoCloseDir); afterwards none is held
  void close() noexcept {
    if (dir_ != nullptr) zoCloseDir(dir_);
    dir_ = nullptr;
  }

 private:
  ZoDir *dir_ = nullptr;
};

// ---- text --------------------------------------------------------------

/**
 * @brief Formats a va_list into a std::string (zoFormatStringEx)
 * @param format a printf format; NULL counts as "".
 * @param args the arguments of @p format; read through a copy, so the
 *        caller may use them again, and must still va_end them.
 * @return the text; "" on failure (errno ENOMEM, EOVERFLOW or EILSEQ).
 * @throws std::bad_alloc.
 */
inline std::string vformat(const char *format, va_list args) {
  zoString s = nullptr;
  zoFormatStringEx(&s, format, args);
  return take(s);
}

/**
 * @brief Formats its arguments into a std::string, as printf would
 * @param format a printf format, checked against the arguments by the
 *        compiler where it can.
 * @param ... the arguments of format.
 * @return the text; "" on failure, as vformat().
 * @throws std::bad_alloc.
 *
 * @code
 * std::string line = zudiri::format("%s=%d", "port", 8080);  // "port=8080"
 * @endcode
 */
// The same test as ZO_PRINTF's, written out so that documentation tools,
// which know no compiler, see a plain function.
#if defined(__GNUC__)
ZO_PRINTF(1, 2)
#endif
inline std::string format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

/**
 * @brief Removes blanks and control characters from both ends (zoTrimString)
 *
 * Removes the bytes 0x01 to 0x20 and 0x7F.
 * @param text the text.
 * @param ec cleared unless the text holds a NUL byte (EINVAL).
 * @return the trimmed text; "" on failure.
 * @throws std::bad_alloc.
 */
inline std::string trim(std::string_view text, std::error_code &ec) {
  detail::CText copy(text);
  if (!detail::usable(ec, copy)) return std::string();
  std::string out(copy.c_str());
  zoTrimString(out.data());
  return std::string(out.c_str());
}
/**
 * @brief Removes blanks and control characters from both ends, throwing on failure
 * @param text the text.
 * @return the trimmed text.
 * @throws std::system_error (EINVAL) when the text holds a NUL byte.
 */
inline std::string trim(std::string_view text) {
  std::error_code ec;
  std::string out = trim(text, ec);
  if (ec) detail::throw_text_error("zudiri::trim", text, ec);
  return out;
}

/**
 * @brief Escapes text for a URL (zoEncodeUrl)
 *
 * ASCII letters and digits stay, a blank becomes '+', every other byte
 * becomes '%' and two upper-case hex digits; a byte of 0x80 or above is
 * escaped together with the byte after it.
 * @param text the text.
 * @param ec cleared unless the text holds a NUL byte (EINVAL).
 * @return the escaped text; "" on failure.
 * @throws std::bad_alloc.
 */
inline std::string encode_url(std::string_view text, std::error_code &ec) {
  detail::CText source(text);
  if (!detail::usable(ec, source)) return std::string();
  std::string out(text.size() * 3 + 1, '\0');
  return std::string(zoEncodeUrl(source.c_str(), out.data()));
}
/**
 * @brief Escapes text for a URL, throwing on failure
 * @param text the text.
 * @return the escaped text.
 * @throws std::system_error (EINVAL) when the text holds a NUL byte.
 */
inline std::string encode_url(std::string_view text) {
  std::error_code ec;
  std::string out = encode_url(text, ec);
  if (ec) detail::throw_text_error("zudiri::encode_url", text, ec);
  return out;
}

/**
 * @brief Undoes URL escapes (zoDecodeUrl)
 *
 * '+' becomes a blank and '%' with two characters after it the byte they
 * spell; an escaped NUL ("%00") ends the text there.
 * @param text the escaped text.
 * @param ec cleared unless the text holds a NUL byte (EINVAL).
 * @return the decoded text; "" on failure.
 * @throws std::bad_alloc.
 */
inline std::string decode_url(std::string_view text, std::error_code &ec) {
  detail::CText source(text);
  if (!detail::usable(ec, source)) return std::string();
  std::string copy(source.c_str());
  return std::string(zoDecodeUrl(copy.data()));
}
/**
 * @brief Undoes URL escapes, throwing on failure
 * @param text the escaped text.
 * @return the decoded text.
 * @throws std::system_error (EINVAL) when the text holds a NUL byte.
 */
inline std::string decode_url(std::string_view text) {
  std::error_code ec;
  std::string out = decode_url(text, ec);
  if (ec) detail::throw_text_error("zudiri::decode_url", text, ec);
  return out;
}

/**
 * @brief Encodes text as hex under the built-in key (zoEncKey)
 * @param text the text, 1 to 2039 bytes, without a NUL byte.
 * @return the hex text; nothing when the library refuses the text (empty,
 *         too long or holding a NUL byte). errno is not set.
 * @throws std::bad_alloc.
 */
inline std::optional<std::string> encode_key(std::string_view text) {
  detail::CText source(text);
  std::error_code ec;
  if (!detail::usable(ec, source)) return std::nullopt;
  std::string out(4096, '\0');
  if (zoEncKey(source.c_str(), out.data(), 4095) != 0) return std::nullopt;
  return std::string(out.c_str());
}

/**
 * @brief Decodes hex made by encode_key() (zoDecKey)
 * @param hex the hex text.
 * @return the text, up to its first NUL byte; nothing when the hex was not
 *         made by encode_key(), is empty or holds a NUL byte, or the text
 *         is longer than 4095 bytes. errno is not set.
 * @throws std::bad_alloc.
 */
inline std::optional<std::string> decode_key(std::string_view hex) {
  detail::CText source(hex);
  std::error_code ec;
  if (!detail::usable(ec, source)) return std::nullopt;
  std::string out(4096, '\0');
  if (zoDecKey(source.c_str(), out.data(), 4095) != 0) return std::nullopt;
  return std::string(out.c_str());
}

// ---- system ------------------------------------------------------------

/**
 * @brief Makes an identifier unique to this call (zoMakeUuid)
 *
 * Lower-case hex from the time, the machine and the process: 20 to 24
 * characters, cut to a shorter @p length or filled with decimal digits to
 * a longer one.
 * @param length the number of characters wanted; 0 or less gives "".
 * @return the identifier.
 * @throws std::bad_alloc.
 * @par Thread safety
 * Safe.
 */
inline std::string make_uuid(int32_t length = 24) {
  std::string out(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) zoMakeUuid(out.data(), length);
  return std::string(out.c_str());
}

/**
 * @brief The local time now, as text (zoGetCurrentTime)
 * @param format a strftime format; NULL gives "".
 * @return the text, at most 27 characters; "" when it would be longer or
 *         the local time is unknown.
 * @throws std::bad_alloc.
 */
inline std::string current_time(const char *format = "%Y/%m/%d %H:%M:%S") {
  char buffer[28] = {};
  return std::string(zoGetCurrentTime(buffer, format));
}

/**
 * @brief Makes a fresh name for a temporary file (zoGetTempName)
 *
 * The directory, a separator, an identifier of 24 characters (make_uuid()),
 * "." and the extension. The file is neither made nor checked for.
 * @param directory the directory, text or a std::filesystem::path; $TMPDIR
 *        or /tmp when empty or NULL.
 * @param extension the extension without its dot; "tmp" when empty.
 * @param ec cleared unless it fails: ENAMETOOLONG when the name would not
 *        stay below 260 bytes, EINVAL when either holds a NUL byte.
 * @return the name; "" on failure.
 * @throws std::bad_alloc.
 */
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
/**
 * @brief Makes a fresh name for a temporary file, the extension as a C string
 * @param directory the directory; $TMPDIR or /tmp when empty or NULL.
 * @param extension the extension; "tmp" when NULL or empty.
 * @param ec as the overload taking a std::string_view sets it.
 * @return the name; "" on failure.
 * @throws std::bad_alloc.
 */
inline std::string temp_name(const path_arg &directory, const char *extension,
                             std::error_code &ec) {
  return temp_name(directory, detail::text_of(extension), ec);
}
/**
 * @brief Makes a fresh name for a temporary file, throwing on failure
 *
 * Whatever the arguments' types (a string literal, NULL, a std::string, a
 * path), no call is ambiguous.
 * @param directory the directory; $TMPDIR or /tmp when empty.
 * @param extension the extension; "tmp" when empty.
 * @return the name.
 * @throws std::filesystem::filesystem_error naming the directory, with the
 *         error the overload taking an error code reports.
 *
 * @code
 * std::string log = zudiri::temp_name(nullptr, "log");  // "/tmp/<24 chars>.log"
 * std::string here = zudiri::temp_name(std::filesystem::path("."));
 * bool fresh = log != here;
 * static_cast<void>(fresh);
 * @endcode
 */
inline std::string temp_name(const path_arg &directory = {}, std::string_view extension = {}) {
  std::error_code ec;
  std::string name = temp_name(directory, extension, ec);
  if (ec)
    detail::throw_file_error("zudiri::temp_name", ec, directory, nullptr,
                             detail::nul_in("extension", extension));
  return name;
}
/**
 * @brief Makes a fresh name for a temporary file, the extension as a C string
 * @param directory the directory; $TMPDIR or /tmp when empty or NULL.
 * @param extension the extension; "tmp" when NULL or empty.
 * @return the name.
 * @throws std::filesystem::filesystem_error as the overload above.
 */
inline std::string temp_name(const path_arg &directory, const char *extension) {
  return temp_name(directory, detail::text_of(extension));
}

}  // namespace zudiri

/** @} */

#endif  // ZUDIRI_HPP
