// Where an output path leads, whether it may be written there, and what is
// held of it while it is written, on POSIX systems.
#ifndef WAV2HANG_OUTPUT_TARGET_POSIX_H_
#define WAV2HANG_OUTPUT_TARGET_POSIX_H_

#include <sys/stat.h>

#include <string>

#include "made_file_posix.h"
#include "output_way.h"

struct OutputHold {
  TargetFacts facts;        // what output_way decided on, and what the tries since have shown
  std::string target;       // the path itself, or the file its links lead to
  std::string path;         // the path as the user named it, for a link to nothing
  struct stat status = {};  // the existing target's
  int target_fd = -1;       // an existing regular target, opened for writing with nothing changed
  int reader = -1;          // the same opened for reading, where this process may: its old bytes
  int folder = -1;          // the folder that holds the target, where `name` is that file (or
                            // none yet): -1 where it cannot be held so
  std::string name;         // the target's name in `folder`
  std::string temporary;    // the temporary file's name in `folder`, once it has one
  MadeFile made;            // the file this run made, removed on a failure
};

// Opens the target of `path` as an open for writing without emptying it
// would, and says what it is in `facts`: through the path's links, with
// every check the system makes (permissions, ACLs, read-only and immutable
// files, protected_symlinks, protected_regular). A device, a pipe or a link
// that leads nowhere is left to be opened where it is written; a path with
// nothing there is checked by what the folder allows. False, with errno,
// where the open would fail.
bool open_target(const std::string& path, OutputHold& hold, TargetFacts& facts);

// Lets go of every descriptor `hold` has.
void release(OutputHold& hold);

// The path of the file open as `fd`, which `path` reached; empty where it
// cannot be named.
std::string path_of_descriptor(int fd, const std::string& path);

// The name through /proc by which the file open as `fd` can be reached,
// opened anew or linked, even where it has no name of its own.
std::string descriptor_path(int fd);

// True where `a` and `b` are the statuses of one file.
bool same_file(const struct stat& a, const struct stat& b);

// Holds, in `hold.folder` and `hold.name`, the folder of the file open as
// `fd` (reached through `path`) with that file in it. False where it cannot.
bool hold_folder_of(int fd, const std::string& path, OutputHold& hold);

// Records the file open as `fd`, `name` in the held folder (a string that
// outlives the record), as this run's, to be removed on a failure or a stop.
// Call with the stopping signals blocked, from before the file is made.
void record_made(int fd, const std::string& name, OutputHold& hold);

// True when a temporary name of `name` fits `folder`.
bool temporary_names_fit(int folder, const std::string& name);

#endif  // WAV2HANG_OUTPUT_TARGET_POSIX_H_
