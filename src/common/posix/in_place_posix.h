// Writing the target itself, on POSIX systems: a regular file's old bytes
// are kept in a scratch file until the new text is whole, and put back on a
// failure or a stop; a file made for the text is removed.
#ifndef WAV2HANG_IN_PLACE_POSIX_H_
#define WAV2HANG_IN_PLACE_POSIX_H_

#include <string>

#include "output_file.h"
#include "output_target_posix.h"

// Puts the bytes that `kept` holds back into `file`, in place of what it
// holds. Only calls that a signal handler may make. False where it could not.
bool put_back(int kept, int file);

// A way to read the regular file open for writing as `fd`, whose old bytes
// are to be kept: -1 where this process may not read it.
int open_reader(int fd, const std::string& target);

// Writes the whole text that the file beside the target holds (this run's,
// `hold.temporary`) into the target itself, its old bytes kept and put back
// on a failure: for a target no rename can replace. True when it holds the
// whole text. Call with the stopping signals blocked.
bool write_in_place_from_beside(OutputFile& output, OutputHold& hold);

// Flushes the target written in place and, unless `written` and the flush
// succeed, puts its old bytes back (or removes it where this run made it).
// True when the target now holds the whole text. Call with the stopping
// signals blocked.
bool finish_in_place(OutputFile& output, bool written);

#endif  // WAV2HANG_IN_PLACE_POSIX_H_
