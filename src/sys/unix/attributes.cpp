#include "sys/unix/attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "sys/failure.h"

namespace zudiri::sys {

namespace {

constexpr const char *kAccessAcl = "system.posix_acl_access";
constexpr const char *kDefaultAcl = "system.posix_acl_default";

// The kernel's stored ACL: a 4-byte version, then 8-byte entries of a tag, a
// permission set and an id, all little-endian.
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;
constexpr uint16_t kAclGroupObj = 0x04;
constexpr uint16_t kAclOther = 0x20;

bool is_acl(std::string_view name) { return name == kAccessAcl || name == kDefaultAcl; }

// Refusals that only mean this caller may not carry this attribute.
bool not_permitted(int error) { return error == EPERM || error == EACCES || error == ENOTSUP; }

// Fills `buffer` through `call` (a list or get call taking a buffer and its
// size), growing it while the answer does not fit: it may grow between the
// question of its size and the read.
template <typename Call>
int read_grown(std::vector<char> *buffer, Call call) {
  if (buffer->empty()) buffer->resize(1024);
  for (;;) {
    ssize_t n = call(buffer->data(), buffer->size());
    if (n >= 0) {
      buffer->resize(static_cast<size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return fail();
    ssize_t need = call(nullptr, 0);
    if (need < 0) return fail();
    buffer->resize(std::max(static_cast<size_t>(need), buffer->size() * 2));
  }
}

uint16_t read_le16(const char *p) {
  auto *b = reinterpret_cast<const unsigned char *>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

void write_le16(char *p, uint16_t value) {
  p[0] = static_cast<char>(value & 0xff);
  p[1] = static_cast<char>(value >> 8);
}

// Where the old group could not be given, the owning group is the writer's
// own, which must get no more than others, as the permission bits do.
void restrict_owning_group(std::vector<char> *acl) {
  size_t size = acl->size();
  if (size < kAclHeader || (size - kAclHeader) % kAclEntry != 0) return;  // the kernel judges it
  uint16_t others = 0;
  for (size_t at = kAclHeader; at < size; at += kAclEntry)
    if (read_le16(acl->data() + at) == kAclOther) others = read_le16(acl->data() + at + 2);
  for (size_t at = kAclHeader; at < size; at += kAclEntry) {
    if (read_le16(acl->data() + at) != kAclGroupObj) continue;
    char *perm = acl->data() + at + 2;
    write_le16(perm, read_le16(perm) & others);
  }
}

int carry(int from_fd, int to_fd) {
  // A descriptor that only names the file (O_PATH, for a writer that may
  // not read it) serves through its /proc link.
  std::string via;
  auto list = [&](char *b, size_t n) {
    return via.empty() ? ::flistxattr(from_fd, b, n) : ::listxattr(via.c_str(), b, n);
  };
  std::vector<char> names;
  int rc = read_grown(&names, list);
  if (rc == EBADF) {
    via = "/proc/self/fd/" + std::to_string(from_fd);
    rc = read_grown(&names, list);
  }
  if (rc != 0) return rc == ENOTSUP ? 0 : fail_with(rc);
  struct stat from, to;
  if (::fstat(from_fd, &from) != 0 || ::fstat(to_fd, &to) != 0) return fail();
  bool had_access_acl = false;
  std::vector<char> value;
  for (size_t at = 0; at < names.size();) {
    const char *name = names.data() + at;
    std::string_view view(name, ::strnlen(name, names.size() - at));
    at += view.size() + 1;
    bool acl = is_acl(view);
    had_access_acl = had_access_acl || view == kAccessAcl;
    // File capabilities go with the owner, as setuid does.
    if (view == "security.capability" && to.st_uid != from.st_uid) continue;
    if (int error = read_grown(&value, [&](char *b, size_t n) {
          return via.empty() ? ::fgetxattr(from_fd, name, b, n)
                             : ::getxattr(via.c_str(), name, b, n);
        })) {
      if (error == ENODATA || (!acl && not_permitted(error))) continue;  // gone since, or not ours
      return fail_with(error);
    }
    if (view == kAccessAcl && to.st_gid != from.st_gid) restrict_owning_group(&value);
    if (::fsetxattr(to_fd, name, value.data(), value.size(), 0) != 0) {
      int error = fail();
      if (acl || !not_permitted(error)) return fail_with(error);
    }
  }
  // An ACL the directory's default gave the new file was not the old file's.
  if (!had_access_acl && ::fremovexattr(to_fd, kAccessAcl) != 0 && errno != ENODATA &&
      errno != ENOTSUP)
    return fail();
  return 0;
}

}  // namespace

int carry_attributes(int from_fd, int to_fd) noexcept {
  try {
    return carry(from_fd, to_fd);
  } catch (const std::bad_alloc &) {
    return fail_with(ENOMEM);
  }
}

}  // namespace zudiri::sys
