// How long a profile rewrite waits for another one to finish.
#pragma once

namespace zudiri::profile {

// The retry budget of a rewrite, as the file functions allow a busy file.
inline constexpr int kRewriteWaitMs = 10000;

// Changes the wait for the rewrites that follow (tests use a short one).
void set_rewrite_wait(int milliseconds) noexcept;

}  // namespace zudiri::profile
