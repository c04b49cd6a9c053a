// The old file's owner, group, extended attributes and mode, given to the
// file that replaces it. An ACL is the extended attribute
// system.posix_acl_access, so it goes with the others; the mode goes last,
// as a change of owner may clear its set-ID bits.
#include "carry_over_posix.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// The names of `fd`'s extended attributes; false where they cannot be listed.
bool attribute_names(int fd, std::vector<std::string>& names) {
  names.clear();
  std::string list;
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without any
    list.resize(size_t(size));
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(size_t(got));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
  }
  for (size_t at = 0; at < list.size(); at += names.back().size() + 1) {
    names.emplace_back(list.c_str() + at);
  }
  return true;
}

bool read_attribute(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(size_t(size));
    const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(size_t(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Makes `to`'s extended attributes those of `from`: each of `from`'s set,
// any of `to`'s own (an ACL a new file took from its folder) removed.
bool carry_attributes(int from, int to) {
  std::vector<std::string> wanted, own;
  if (!attribute_names(from, wanted) || !attribute_names(to, own)) return false;
  for (const std::string& name : own) {
    const bool unwanted = std::find(wanted.begin(), wanted.end(), name) == wanted.end();
    if (unwanted && fremovexattr(to, name.c_str()) != 0) return false;
  }
  std::string value;
  for (const std::string& name : wanted) {
    if (!read_attribute(from, name, value) ||
        fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool carry_over(int from, int to, const struct stat& old) {
  struct stat now;
  if (fstat(to, &now) != 0) return false;
  const bool same_owner = now.st_uid == old.st_uid && now.st_gid == old.st_gid;
  if (!same_owner && fchown(to, old.st_uid, old.st_gid) != 0) return false;
  if (!carry_attributes(from, to) || fchmod(to, old.st_mode & 07777) != 0) return false;
  // The system may drop a bit it does not let this process set (set-group-ID
  // for a group it is not in) without an error.
  return fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}
