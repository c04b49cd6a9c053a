// Where an output path leads, through its symbolic links, on POSIX systems.
#ifndef WAV2HANG_LINK_TARGET_POSIX_H_
#define WAV2HANG_LINK_TARGET_POSIX_H_

#include <sys/stat.h>

#include <string>

struct LinkTarget {
  std::string path;     // the path itself, or the file its links lead to
  bool exists = false;  // `status` is that file's
  bool linked = false;  // the path is a symbolic link
  struct stat status = {};
};

// Follows `path` as an open of it would: through the descriptor that open
// gives, so that the system's own checks on links (protected_symlinks) hold.
// A link that leads nowhere leaves `path` as it is and `exists` false.
// False where the system refuses to follow it, or its end cannot be named.
bool find_link_target(const std::string& path, LinkTarget& target);

// The path of the file open as `fd`, which `path` reached; empty where it
// cannot be named.
std::string path_of_descriptor(int fd, const std::string& path);

#endif  // WAV2HANG_LINK_TARGET_POSIX_H_
