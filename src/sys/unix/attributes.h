// Extended attributes, the POSIX ACL among them, carried from a file to the
// work file that replaces it.
#pragma once

namespace zudiri::sys {

// Copies every extended attribute of `from_fd` onto `to_fd`: 0 or an errno.
// Call it after the owner and the permission bits are set, since a change of
// mode rewrites the ACL's mask. An ACL that cannot be carried fails the call
// (a rewrite must then leave the old file as it is); other attributes the
// system will not let this caller set are left behind. A file system without
// extended attributes has nothing to carry.
int carry_attributes(int from_fd, int to_fd) noexcept;

}  // namespace zudiri::sys
