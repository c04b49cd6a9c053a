// A file this run made, known by its folder (held open), its name there and
// what it is, so that removing it never removes another: not a file put in
// its place, not one in a folder put in its folder's place.
#ifndef WAV2HANG_MADE_FILE_POSIX_H_
#define WAV2HANG_MADE_FILE_POSIX_H_

#include <sys/stat.h>
#include <sys/types.h>

struct MadeFile {
  int folder = -1;             // the folder it was made in, held open
  const char* name = nullptr;  // its name there; null while there is none to remove
  dev_t device = 0;
  ino_t inode = 0;
};

// True where `status` is the status of the file `made` records.
bool is_made(const struct stat& status, const MadeFile& made);

// Removes the file `made` names where that name still is that very file.
// Only calls that a signal handler may make.
void remove_made(const MadeFile& made);

#endif  // WAV2HANG_MADE_FILE_POSIX_H_
