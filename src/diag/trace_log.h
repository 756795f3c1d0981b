// Internal hooks of the trace and log writers, for tests only.
#pragma once

#include <cstdint>

namespace zudiri::diag {

// The size at which zoFileLog starts its file over: 10,485,760 bytes unless
// a test sets a smaller one. Returns the previous value.
int64_t set_log_size_limit(int64_t bytes) noexcept;

}  // namespace zudiri::diag
