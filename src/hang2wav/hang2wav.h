// hang2wav: turns a hang text file back into a 16-bit mono PCM WAV file, a
// piece at a time, so that its memory does not grow with the file.
#ifndef WAV2HANG_HANG2WAV_H_
#define WAV2HANG_HANG2WAV_H_

#include <cstdint>
#include <span>
#include <string>

#include "exit_status.h"
#include "hang_parser.h"
#include "input_file.h"
#include "run_watch.h"
#include "staged_output.h"

// Text read and parsed at a time: the reader's memory, whatever the file's size.
constexpr size_t kPieceBytes = size_t{1} << 20;

// A hang file being read, a piece of text at a time.
struct HangInput {
  std::string path;
  File file;
  ParseState state;                 // where the parser stands, carried from piece to piece
  uint32_t rate = 0;                // samples per second, from the first line
  uint64_t base = 0;                // the file offset of the next piece
  uint64_t size = 0;                // the file's size where it has one (not a pipe), else 0
  uint64_t count = 0;               // the samples read so far
  bool at_end = false;              // the last piece has been read
  ExitStatus outcome = kConverted;  // how the reading ended, once read_hang returns false
  // How it is read. The program keeps these; tests read in smaller pieces,
  // with less room, on each fast path.
  size_t piece_bytes = kPieceBytes;  // 1 to kPieceBytes
  uint64_t room = kMaxWavSamples;    // the most samples the text may hold
  TakeGroups take_groups = fastest_parse_path();
};

// Opens the hang file at `path`. False (after a message, input.outcome
// kCannotOpen) when it cannot be opened.
bool open_hang(const std::string& path, HangInput& input);

// Reads the next piece of the text, the rate from the first, and points
// `samples` at that piece's samples, which stay until the next call. False
// at the end of the text, or where it is not a hang file or cannot be read,
// with input.outcome then kUnsupportedFormat or kShortRead.
bool read_hang(HangInput& input, std::span<const int16_t>& samples);

// Says on standard error how the reading ended, once read_hang has returned
// false: why the text was refused or could not be read, or how many samples
// were clipped, if any.
void say_how_reading_ended(const HangInput& input);

// The WAV written as the samples come: the canonical 44-byte header, whose
// sizes are filled in at the end, then the samples. The path holds the old
// file until the text is whole (staged_output.h).

// Starts the WAV at `path`. Where it cannot be written, output.failed is set
// and every call after it does nothing, so that the text can still be read
// to its end.
void start_wav(const std::string& path, StagedOutput& output);

// Appends the samples, little-endian on every processor.
void write_wav(StagedOutput& output, std::span<const int16_t> samples);

// Fills in the header for `count` samples at `rate` and puts the WAV at its
// path. False (with nothing new left behind) where it could not be written.
bool finish_wav(StagedOutput& output, uint32_t rate, uint64_t count);

// Leaves the path as it was, after a text that is refused or cannot be read.
void abandon_wav(StagedOutput& output);

// Converts as a run of hang2wav with the command line `argc`, `argv` does,
// telling `watch` how it goes; returns the run's exit status.
int run_hang2wav(int argc, char** argv, const RunWatch& watch);

#endif  // WAV2HANG_HANG2WAV_H_
