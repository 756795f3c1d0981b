// Makes one entry of the seam's system-call table fail once, on its
// (skip + 1)th use, for the life of the object:
//
//   zudiri_test::FailingCall<&zudiri::sys::SystemCalls::fsync> fsync(2, EIO);
//   ... run the operation ...
//   if (fsync.fired()) ... the third fsync failed with EIO ...
//
// On Linux a failed call returns -1 (nullptr for pointer results) with
// errno set to `error`; on Windows it returns FALSE (INVALID_HANDLE_VALUE
// for a handle) with the thread's last error set to `error`, a Windows code.
#pragma once

#include <cerrno>
#include <type_traits>

#ifdef _WIN32
#include "sys/win32/calls.h"
#else
#include "sys/unix/calls.h"
#endif

namespace zudiri_test {

class Fault {
 public:
  virtual ~Fault() = default;
  virtual bool fired() const = 0;
};

namespace detail {

struct FaultState {
  int countdown = -1;
  int error = 0;
  bool fired = false;
};

template <auto Member>
FaultState &state_of() {
  static FaultState state;
  return state;
}

template <typename Pointer>
struct StandIn;

template <typename Result, typename... Args>
struct StandIn<Result (*)(Args...)> {
  template <auto Member>
  static Result call(Args... args) {
    FaultState &state = state_of<Member>();
    if (state.countdown >= 0 && state.countdown-- == 0) {
      state.fired = true;
#ifdef _WIN32
      ::SetLastError(static_cast<DWORD>(state.error));
      if constexpr (std::is_pointer_v<Result>)
        return INVALID_HANDLE_VALUE;
      else
        return FALSE;
#else
      errno = state.error;
      if constexpr (std::is_pointer_v<Result>)
        return nullptr;
      else
        return -1;
#endif
    }
    return (zudiri::sys::original_calls.*Member)(args...);
  }
};

}  // namespace detail

template <auto Member>
class FailingCall : public Fault {
  using Pointer = std::remove_reference_t<decltype(zudiri::sys::calls.*Member)>;

 public:
  FailingCall(int skip, int error) {
    detail::state_of<Member>() = {skip, error, false};
    zudiri::sys::calls.*Member = &detail::StandIn<Pointer>::template call<Member>;
  }
  ~FailingCall() override {
    zudiri::sys::calls.*Member = zudiri::sys::original_calls.*Member;
    detail::state_of<Member>() = {};
  }
  FailingCall(const FailingCall &) = delete;
  FailingCall &operator=(const FailingCall &) = delete;

  bool fired() const override { return detail::state_of<Member>().fired; }
};

}  // namespace zudiri_test
