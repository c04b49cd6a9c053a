// A hang text put in a file of its own and read back through read_hang, as
// hang2wav reads it: in pieces of any size, with any room, on any fast path.
#ifndef WAV2HANG_TESTS_READ_TEXT_H_
#define WAV2HANG_TESTS_READ_TEXT_H_

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "hang2wav.h"

// What read_hang made of a text.
struct ReadText {
  uint32_t rate = 0;
  std::vector<int16_t> samples;  // as read_hang handed them on
  uint64_t count = 0;            // the samples taken, those of a piece refused too
  ParseState state;              // the error, if any, and the clipped count
  ExitStatus outcome = kConverted;
};

// A temporary file holding `text`, removed with this.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    path_ = (std::filesystem::temp_directory_path() / "hang_text_XXXXXX").string();
    const int fd = mkstemp(path_.data());
    if (fd < 0) std::abort();
    std::FILE* file = fdopen(fd, "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) std::abort();
    std::fclose(file);
  }
  ~TextFile() { std::remove(path_.c_str()); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // The file read through read_hang in pieces of `piece` bytes (1 to
  // kPieceBytes), with room for `room` samples, `groups` its fast path.
  ReadText read(size_t piece, uint64_t room = kMaxWavSamples,
                TakeGroups groups = fastest_parse_path()) const {
    if (piece == 0 || piece > kPieceBytes) std::abort();
    HangInput input;
    input.piece_bytes = piece;
    input.room = room;
    input.take_groups = groups;
    ReadText read;
    if (!open_hang(path_, input)) std::abort();
    for (std::span<const int16_t> samples; read_hang(input, samples);) {
      read.samples.insert(read.samples.end(), samples.begin(), samples.end());
    }
    read.rate = input.rate;
    read.count = input.count;
    read.state = input.state;
    read.outcome = input.outcome;
    return read;
  }

 private:
  std::string path_;
};

#endif  // WAV2HANG_TESTS_READ_TEXT_H_
