#include "made_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void remove_made(const MadeFile& made) {
  struct stat named;
  if (!made.name || made.folder < 0) return;
  if (fstatat(made.folder, made.name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (named.st_dev == made.device && named.st_ino == made.inode) {
    unlinkat(made.folder, made.name, 0);
  }
}
