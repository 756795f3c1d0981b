// Internal helpers every subsystem shares. Nothing here is exported.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace zudiri {

// The library's constant "": returned where a function has no result text.
// Callers must neither change nor release it.
extern const char kEmptyString[1];

// No exception may cross the C interface: run `body`, and answer `failure`
// if it throws (bad_alloc from a std::string, for instance).
template <typename Result, typename Body>
Result guarded(Result failure, Body &&body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void guarded_void(Body &&body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace zudiri
