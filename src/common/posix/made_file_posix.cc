/*
 * Compares a name's current device and inode with the record before unlinking it.
 */
#include "made_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool is_made(const struct stat& status, const MadeFile& made) {
  return status.st_dev == made.device && status.st_ino == made.inode;
}

void remove_made(const MadeFile& made) {
  struct stat named;
  if (!made.name || made.folder < 0) return;
  // A symbolic link now at that name is compared as itself, not as its target.
  if (fstatat(made.folder, made.name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (is_made(named, made)) unlinkat(made.folder, made.name, 0);
}
