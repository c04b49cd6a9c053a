// Where an output path leads and whether it may be written. The path is
// opened by the system, never read here: a program that read links or
// permissions itself would step around the checks an open makes (Linux's
// protected_symlinks, ACLs, immutable files). Its folder is then held open,
// so that every later name is found in that very folder, whatever becomes
// of the path meanwhile.
#include "output_target_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "in_place_posix.h"
#include "sticky_folder_posix.h"
#include "stop_signals_posix.h"

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  return path.substr(path.rfind('/') + 1);  // npos + 1 is 0
}

// Holds the folder that `path` names a file in, by that name.
void hold_folder_by_name(const std::string& path, OutputHold& hold) {
  hold.name = base_of(path);
  hold.folder = open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The status of the folder that holds the target: the held one, or by name.
bool folder_status(const OutputHold& hold, struct stat& folder) {
  if (hold.folder >= 0) return fstat(hold.folder, &folder) == 0;
  return stat(folder_of(hold.target).c_str(), &folder) == 0;
}

// A device or pipe is opened only where it is written (a pipe's open waits
// for a reader): the check an open with O_CREAT makes of a pipe in a sticky
// folder (protected_fifos) is made here, in the folder the path leads to.
bool device_may_be_written(const OutputHold& hold, const TargetFacts& facts) {
  std::string end = hold.path;
  if (facts.linked) {
    char* resolved = realpath(hold.path.c_str(), nullptr);
    if (resolved) end = resolved;
    std::free(resolved);
  }
  struct stat folder;
  if (stat(folder_of(end).c_str(), &folder) == 0 && sticky_folder_forbids(folder, hold.status)) {
    errno = EACCES;
    return false;
  }
  return true;
}

// A path that leads to nothing (yet): a new file in the path's folder, or
// at the end of its link, made once the text is whole.
bool look_at_new(OutputHold& hold, TargetFacts& facts) {
  facts.exists = facts.regular = false;
  if (facts.linked) return true;  // its end's folder is held when the file is made
  hold_folder_by_name(hold.path, hold);
  facts.folder_held = hold.folder >= 0;
  facts.names_fit = facts.folder_held && temporary_names_fit(hold.folder, hold.name);
  return facts.folder_held;
}

// Opens an existing regular target for writing, without O_CREAT, so that a
// target removed meanwhile is never made anew by this open; O_NONBLOCK, so
// that one replaced by a pipe meanwhile is not waited on.
bool open_existing(OutputHold& hold, TargetFacts& facts) {
  hold.target_fd = open(hold.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (hold.target_fd < 0) return false;
  if (fstat(hold.target_fd, &hold.status) != 0) return false;
  facts.regular = S_ISREG(hold.status.st_mode);
  facts.links = unsigned(hold.status.st_nlink);
  if (!facts.regular) {
    close(hold.target_fd);  // a device or pipe now: opened where it is written
    hold.target_fd = -1;
    return true;
  }
  fcntl(hold.target_fd, F_SETFL, 0);
  const std::string found = facts.linked ? path_of_descriptor(hold.target_fd, hold.path) : "";
  hold.target = found.empty() ? hold.path : found;
  facts.folder_held = hold_folder_of(hold.target_fd, hold.target, hold);
  // The check an open with O_CREAT (fopen's "w") makes, which this one did not.
  struct stat folder;
  if (folder_status(hold, folder) && sticky_folder_forbids(folder, hold.status)) {
    errno = EACCES;
    return false;
  }
  facts.names_fit = facts.folder_held && temporary_names_fit(hold.folder, hold.name);
  hold.reader = open_reader(hold.target_fd, hold.target);
  facts.readable = hold.reader >= 0;
  return true;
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

bool hold_folder_of(int fd, const std::string& path, OutputHold& hold) {
  struct stat file, named;
  hold_folder_by_name(path, hold);
  if (hold.folder >= 0 && fstat(fd, &file) == 0 &&
      fstatat(hold.folder, hold.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_file(named, file)) {
    return true;
  }
  if (hold.folder >= 0) close(hold.folder);
  hold.folder = -1;
  return false;
}

void record_made(int fd, const std::string& name, OutputHold& hold) {
  struct stat made;
  if (fstat(fd, &made) != 0) return;
  hold.made = {hold.folder, name.c_str(), made.st_dev, made.st_ino};
  remove_on_stop(hold.made);
}

bool temporary_names_fit(int folder, const std::string& name) {
  const long name_max = fpathconf(folder, _PC_NAME_MAX);
  return name_max > 0 && temporary_name(name, 0).size() <= size_t(name_max);
}

bool open_target(const std::string& path, OutputHold& hold, TargetFacts& facts) {
  facts = {};
  hold.path = hold.target = path;
  struct stat link;
  facts.linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  facts.exists = stat(path.c_str(), &hold.status) == 0;
  if (!facts.exists) {
    if (errno != ENOENT) return false;  // a protected link, a loop, a file as a folder
    return look_at_new(hold, facts);
  }
  facts.regular = S_ISREG(hold.status.st_mode);
  facts.links = unsigned(hold.status.st_nlink);
  if (!facts.regular) return device_may_be_written(hold, facts);
  if (open_existing(hold, facts)) return true;
  if (errno != ENOENT) return false;
  // Gone since it was looked at: a new file, made as a new file is.
  if (hold.target_fd >= 0) close(hold.target_fd);
  hold.target_fd = -1;
  facts.linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  return look_at_new(hold, facts);
}

void release(OutputHold& hold) {
  for (int* fd : {&hold.target_fd, &hold.reader, &hold.folder}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}
