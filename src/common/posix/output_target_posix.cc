// Where an output path leads and whether it may be written. The path is
// opened by the system, never read here: a program that read links or
// permissions itself would step around the checks an open makes (Linux's
// protected_symlinks and protected_regular, ACLs, immutable files). Its
// folder is then held open, so that every later name is found in that very
// folder, whatever becomes of the path meanwhile.
#include "output_target_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  return path.substr(path.rfind('/') + 1);  // npos + 1 is 0
}

// Holds the folder of target.path, where target.name must be what `fd` is
// open on (or nothing, for a new file); otherwise holds none.
void hold_folder(OutputTarget& target) {
  target.name = base_of(target.path);
  target.folder = open(folder_of(target.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (target.folder < 0 || target.fd < 0) return;
  struct stat named;
  if (fstatat(target.folder, target.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(named, target.status)) {
    close(target.folder);
    target.folder = -1;
  }
}

}  // namespace

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string descriptor_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

std::string path_of_descriptor(int fd, const std::string& path) {
  struct stat open_file;
  if (fstat(fd, &open_file) != 0) return {};
  char name[PATH_MAX + 1];
  const std::string proc = descriptor_path(fd);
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

bool open_target(const std::string& path, OutputTarget& target) {
  target.path = path;
  struct stat link;
  target.linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  target.exists = stat(path.c_str(), &target.status) == 0;
  if (!target.exists) {
    if (errno != ENOENT) return false;  // a protected link, a loop, a file as a folder
    if (!target.linked) hold_folder(target);
    // What the folder allows decides, when the file is made in it.
    return target.linked || target.folder >= 0;
  }
  if (!S_ISREG(target.status.st_mode)) return true;
  // No O_TRUNC: the file stays as it is until its new text is whole. O_CREAT
  // makes nothing here, but has the system apply protected_regular.
  target.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (target.fd < 0 || fstat(target.fd, &target.status) != 0) return false;
  if (target.linked) target.path = path_of_descriptor(target.fd, path);
  if (target.path.empty()) target.path = path;  // written in place, through `fd`
  hold_folder(target);
  return true;
}
