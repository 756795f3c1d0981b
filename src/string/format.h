// The sizing walk behind zoFormatString, reachable by the tests.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace zudiri {

// An upper bound of the characters `format` prints with `args`, plus one.
// `args` is left untouched (the walk works on a copy).
size_t format_estimate(const char *format, va_list args);

}  // namespace zudiri
