// Reads a hang file a piece of text at a time: the rate from its first
// line, then the samples of each piece, handed on before the next is read.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hang2wav.h"
#include "memory_hints.h"
#include "print.h"
#include "run_end.h"

namespace {

// Static, so that no input can make them fail to be had.
char piece[kPieceBytes + kHangPadding];
int16_t piece_samples[kPieceBytes / 2 + 1];

// Reads the next piece into `piece`: input.piece_bytes, or for the first
// piece as many more as it takes to hold the rate line, up to kPieceBytes.
// Sets input.at_end where the file holds no more.
size_t read_piece(HangInput& input) {
  std::FILE* file = input.file.get();
  size_t asked = input.piece_bytes;
  size_t size = std::fread(piece, 1, asked, file);
  while (input.base == 0 && size == asked && asked < kPieceBytes &&
         !std::memchr(piece, '\n', size)) {
    const size_t more = std::min(input.piece_bytes, kPieceBytes - asked);
    size += std::fread(piece + size, 1, more, file);
    asked += more;
  }
  input.at_end = size < asked;
  std::memset(piece + size, ' ', kHangPadding);
  return size;
}

// Ends the reading with a refusal (returning false), after taking the rest
// of the token at fault that a piece cut off, which the file still holds.
bool refuse(HangInput& input) {
  char after[kQuotedBytes + 1];
  if (input.state.token_open) {
    continue_token(input.state, after, std::fread(after, 1, sizeof after, input.file.get()));
  }
  input.outcome = kUnsupportedFormat;
  return false;
}

}  // namespace

bool open_hang(const std::string& path, HangInput& input) {
  // The storage backed with memory in one call, not a page at a time as it fills.
  static bool backed = false;
  if (!backed) fault_in(piece, sizeof piece);
  backed = true;
  int64_t regular_size;
  input.path = path;
  input.file = open_input(path, regular_size);
  if (!input.file) input.outcome = kCannotOpen;
  input.size = regular_size > 0 ? uint64_t(regular_size) : 0;
  return input.file != nullptr;
}

bool read_hang(HangInput& input, std::span<const int16_t>& samples) {
  if (input.at_end) {
    input.outcome = kConverted;
    return false;
  }
  const size_t size = read_piece(input);
  if (std::ferror(input.file.get())) {
    input.outcome = kShortRead;
    return false;
  }
  ParseState& state = input.state;
  size_t rate_line = 0;
  if (input.base == 0) {
    rate_line = parse_rate_line(piece, size, input.at_end, state, input.rate);
    if (state.error) return refuse(input);
  }
  const size_t added =
      parse_samples(input.take_groups, piece + rate_line, size - rate_line, input.base + rate_line,
                    input.at_end, state, piece_samples, input.room - input.count);
  samples = {piece_samples, added};
  input.base += size;
  input.count += added;
  if (state.error) return refuse(input);
  return true;
}

void say_how_reading_ended(const HangInput& input) {
  const ParseState& state = input.state;
  if (input.outcome == kShortRead) {
    print(stderr, "%s\n", kReadErrorMessage);
  } else if (input.outcome == kUnsupportedFormat) {
    const std::string token = quoted_token(state);
    print(stderr, "Nem hang fajl: `%s`, %" PRIu64 ". sor, %" PRIu64 ". oszlop: %s%s%s%s\n",
          input.path.c_str(), state.error_line, state.error_column, state.error,
          token.empty() ? "" : ": `", token.c_str(), token.empty() ? "" : "`");
  } else if (state.clipped > 0) {
    print(stderr, "%" PRIu64 " minta kivul esett a 16 bites tartomanyon, a szelere vagva\n",
          state.clipped);
  }
}
