// Where an output path leads. The link is followed by the system, in an
// open, never read here: a program that read links itself would step around
// the checks an open makes (Linux's protected_symlinks refuses a link in a
// sticky, world-writable folder that someone else owns).
#include "link_target_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// An open that only finds the file, needing no permission on it.
#ifdef O_PATH
constexpr int kFindOnly = O_PATH | O_CLOEXEC;
#else
constexpr int kFindOnly = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string path_of_descriptor(int fd, const std::string& path) {
  struct stat open_file;
  if (fstat(fd, &open_file) != 0) return {};
  char name[PATH_MAX + 1];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(proc.c_str(), name, PATH_MAX);
  struct stat named;
  if (length > 0 && name[0] == '/') {
    std::string found(name, size_t(length));
    if (stat(found.c_str(), &named) == 0 && same_file(named, open_file)) return found;
  }
  // Without /proc: the path's links resolved, then held to the open file.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string found = resolved;
  std::free(resolved);
  if (stat(found.c_str(), &named) == 0 && same_file(named, open_file)) return found;
  return {};
}

bool find_link_target(const std::string& path, LinkTarget& target) {
  target.path = path;
  target.exists = lstat(path.c_str(), &target.status) == 0;
  target.linked = target.exists && S_ISLNK(target.status.st_mode);
  if (!target.linked) return true;
  const int fd = open(path.c_str(), kFindOnly);
  if (fd < 0) {
    target.exists = false;
    return errno == ENOENT;
  }
  target.path = path_of_descriptor(fd, path);
  const bool found = !target.path.empty() && fstat(fd, &target.status) == 0;
  close(fd);
  return found;
}
