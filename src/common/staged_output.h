// An output written as its text comes, whose path holds the old file until
// the text is whole. Beside the target, the text goes into the temporary file
// that is renamed over it; where the target itself is written (a file with
// other names, a device, a folder closed to new files), the text waits in a
// scratch file and the target is opened and written only at the end, so
// that a text refused or cut off on the way leaves the target as it was.
#ifndef WAV2HANG_STAGED_OUTPUT_H_
#define WAV2HANG_STAGED_OUTPUT_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "output_file.h"

struct StagedOutput {
  OutputFile output;
  std::FILE* text = nullptr;  // where the text goes: the output past its head, or a scratch
                              // file where the target itself is written at the end
  bool failed = false;        // something could not be written: nothing will be
};

// Starts the output at `path`, leaving `head_bytes` at its start for
// finish_staged. Where it cannot be written, staged.failed is set and every
// call after it does nothing, so that the input can still be read to its end.
void start_staged(const std::string& path, StagedOutput& staged, size_t head_bytes = 0);

// Appends `size` bytes to the text.
void write_staged(StagedOutput& staged, const void* bytes, size_t size);

// Puts `head` (head_bytes long) at the start, then the text at the path.
// False (with nothing new left behind) where it could not be written.
bool finish_staged(StagedOutput& staged, const void* head = nullptr, size_t head_bytes = 0);

// Leaves the path as it was, after an input refused or cut off.
void abandon_staged(StagedOutput& staged);

#endif  // WAV2HANG_STAGED_OUTPUT_H_
