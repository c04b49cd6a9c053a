// Writing the target itself, on Windows: a regular file's old bytes are kept
// in a scratch file until the new text is whole, and put back on a failure
// or a stop.
#ifndef WAV2HANG_IN_PLACE_WINDOWS_H_
#define WAV2HANG_IN_PLACE_WINDOWS_H_

#include <windows.h>

#include <cstdio>

#include "output_file.h"

// Puts the bytes that `kept` holds back into `file`, in place of what it
// holds. False where it could not.
bool put_back(HANDLE kept, HANDLE file);

// Flushes the target written in place and, unless `written` and the flush
// succeed, puts its old bytes back (or removes it where this run made it).
// True when the target now holds the whole text.
bool finish_in_place(OutputFile& output, bool written);

// Marks an open file to be deleted when its last handle closes (however the
// process ends), or clears the mark.
bool delete_on_close(HANDLE file, bool remove);

// The system's handle of a C stream.
HANDLE handle_of(std::FILE* stream);

#endif  // WAV2HANG_IN_PLACE_WINDOWS_H_
