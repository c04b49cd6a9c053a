// The rule as the kernel applies it to an open with O_CREAT of an existing
// file (fs/namei.c, may_create_in_sticky).
#include "sticky_folder_posix.h"

#include <fcntl.h>
#include <unistd.h>

bool sticky_folder_forbids(const struct stat& folder, const struct stat& file, uid_t user,
                           int protected_regular, int protected_fifos) {
  int level = 0;
  if (S_ISREG(file.st_mode)) level = protected_regular;
  if (S_ISFIFO(file.st_mode)) level = protected_fifos;
  if (!(folder.st_mode & S_ISVTX) || level == 0) return false;
  if (file.st_uid == folder.st_uid || file.st_uid == user) return false;
  return (folder.st_mode & S_IWOTH) || (level >= 2 && (folder.st_mode & S_IWGRP));
}

int protection_level(const char* sysctl) {
  const int fd = open(sysctl, O_RDONLY | O_CLOEXEC);
  char digit = '2';
  if (fd >= 0) {
    if (read(fd, &digit, 1) != 1) digit = '2';
    close(fd);
  }
  return digit >= '0' && digit <= '2' ? digit - '0' : 2;
}

bool sticky_folder_forbids(const struct stat& folder, const struct stat& file) {
  if (!(folder.st_mode & S_ISVTX)) return false;  // the common case reads no sysctl
  return sticky_folder_forbids(folder, file, geteuid(),
                               protection_level("/proc/sys/fs/protected_regular"),
                               protection_level("/proc/sys/fs/protected_fifos"));
}
