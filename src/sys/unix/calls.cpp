/*
 * Fills `calls` with the system's own functions, which are also kept in `original_calls` so they
 * can be restored.
 */
#include "sys/unix/calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zudiri::sys {

namespace {

// ::openat is variadic, so its address cannot fill the four-argument slot.
int open_at(int dir, const char *name, int flags, mode_t mode) {
  return ::openat(dir, name, flags, mode);
}

}  // namespace

constexpr SystemCalls original_calls = {
    ::fsync, ::renameat, ::renameat2, ::linkat, ::unlinkat, open_at, ::fchown, ::fchmod, ::readdir,
};

SystemCalls calls = original_calls;

}  // namespace zudiri::sys
