// hang2wav: turns a hang text file back into a 16-bit mono PCM WAV file.
#ifndef WAV2HANG_HANG2WAV_H_
#define WAV2HANG_HANG2WAV_H_

#include <string>

#include "sound.h"

// Reads the hang file at `path` into `sound`, and says on standard error how
// many samples were clipped, if any. Returns false (after a message) when the
// file cannot be opened; ends the process with kUnsupportedFormat (not a hang
// file: the message says where), kShortRead (a read error) or kNoMemory.
bool read_hang(const std::string& path, Sound& sound);

// Writes `sound` as a WAV file at `path`: the path ends up holding the old
// file or the whole new one. Returns false (after a message, with nothing new
// left behind) when the file cannot be written.
bool write_wav(const std::string& path, const Sound& sound);

#endif  // WAV2HANG_HANG2WAV_H_
