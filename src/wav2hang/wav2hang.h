// wav2hang: converts a 16-bit mono PCM WAV file into a "hang" text file, a
// piece of samples at a time, so that its memory does not grow with the file.
#ifndef WAV2HANG_WAV2HANG_H_
#define WAV2HANG_WAV2HANG_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "exit_status.h"
#include "input_file.h"
#include "run_watch.h"
#include "staged_output.h"

// Samples read and formatted at a time; their text goes out a megabyte a
// write (hang_writer.cc).
constexpr size_t kPieceSamples = size_t{1} << 17;

// A WAV file being read, a piece of samples at a time.
struct WavInput {
  File file;
  uint32_t rate = 0;                // samples per second, from the header
  uint64_t data_offset = 0;         // file offset of the first sample byte
  uint64_t left = 0;                // bytes of samples still to read
  size_t in_view = 0;               // of those, the bytes the reader's view of the file holds
  ExitStatus outcome = kConverted;  // how the reading ended, once open_wav or read_wav
                                    // returns false
};

// Opens the WAV file at `path`, prints its header dump and summary and finds
// its samples. False, after a message, with input.outcome saying why, where
// it cannot be opened (kCannotOpen), is not 16-bit mono PCM
// (kUnsupportedFormat), or its samples cannot be reached or, known from its
// size, are fewer than its header says (kShortRead).
bool open_wav(const std::string& path, WavInput& input);

// Reads the next piece of samples and points `samples` at them; they stay
// until the next call. False at the end of the samples, or where the file
// ends before them or cannot be read (input.outcome then kShortRead).
bool read_wav(WavInput& input, std::span<const int16_t>& samples);

// A hang file being written: the rate line, then the samples' text, a
// write's worth at a time.
struct HangOutput {
  StagedOutput staged;
  size_t used = 0;  // bytes of text waiting in the writer's buffer
};

// Starts the hang file at `path` with the rate line. Where it cannot be
// written, every call after it does nothing, so that the samples can still
// be read to their end.
void start_hang(const std::string& path, uint32_t rate, HangOutput& output);

// Appends the samples' text.
void write_hang(HangOutput& output, std::span<const int16_t> samples);

// Puts the hang file at its path: the path ends up holding the old file or
// the whole new one. False (with nothing new left behind) where it could not
// be written.
bool finish_hang(HangOutput& output);

// Leaves the path as it was, after samples that could not be read.
void abandon_hang(HangOutput& output);

// Converts as a run of wav2hang with the command line `argc`, `argv` does,
// telling `watch` how it goes; returns the run's exit status.
int run_wav2hang(int argc, char** argv, const RunWatch& watch);

#endif  // WAV2HANG_WAV2HANG_H_
