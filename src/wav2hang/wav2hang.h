// wav2hang: converts a 16-bit mono PCM WAV file into a "hang" text file.
#ifndef WAV2HANG_WAV2HANG_H_
#define WAV2HANG_WAV2HANG_H_

#include <string>

#include "sound.h"

// Reads the WAV file at `path` into `sound`, printing its header dump and
// summary. Returns false (after a message) when the file cannot be opened;
// ends the process with kUnsupportedFormat, kShortRead or kNoMemory.
bool read_wav(const std::string& path, Sound& sound);

// Writes `sound` as a hang file at `path`: the path ends up holding the old
// file or the whole new one. Returns false (after a message, with nothing new
// left behind) when the file cannot be written.
bool write_hang(const std::string& path, const Sound& sound);

#endif  // WAV2HANG_WAV2HANG_H_
