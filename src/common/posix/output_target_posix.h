// Where an output path leads, and whether it may be written there, decided
// as an open of the path for writing decides, on POSIX systems.
#ifndef WAV2HANG_OUTPUT_TARGET_POSIX_H_
#define WAV2HANG_OUTPUT_TARGET_POSIX_H_

#include <sys/stat.h>

#include <string>

struct OutputTarget {
  std::string path;     // the path itself, or the file its links lead to
  bool exists = false;  // `status` is that file's
  bool linked = false;  // the path is a symbolic link
  struct stat status = {};
  int fd = -1;       // an existing regular target, opened for writing with nothing changed
  int folder = -1;   // the folder that holds the target, where `name` is that file (or none
                     // yet): -1 where it cannot be held so
  std::string name;  // the target's name in `folder`
};

// Opens the target of `path` as an open for writing without emptying it
// would: through the path's links, with every check the system makes
// (permissions, ACLs, read-only and immutable files, protected_symlinks,
// protected_regular). A device, a pipe or a link that leads nowhere is left
// to be opened where it is written; a path with nothing there is checked by
// what the folder allows. False, with errno, where the open would fail.
bool open_target(const std::string& path, OutputTarget& target);

// The path of the file open as `fd`, which `path` reached; empty where it
// cannot be named.
std::string path_of_descriptor(int fd, const std::string& path);

// The name through /proc by which the file open as `fd` can be reached,
// opened anew or linked, even where it has no name of its own.
std::string descriptor_path(int fd);

// True where `a` and `b` are the statuses of one file.
bool same_file(const struct stat& a, const struct stat& b);

#endif  // WAV2HANG_OUTPUT_TARGET_POSIX_H_
