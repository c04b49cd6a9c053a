// Reads a hang file a megabyte of text at a time: the rate from its first
// line, then the samples of each piece, handed on before the next is read.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hang2wav.h"
#include "memory_hints.h"
#include "print.h"
#include "run_end.h"

namespace {

constexpr size_t kPieceBytes = size_t{1} << 20;

// Refuses the text (returning false), quoting the token at fault, whose rest, where a piece
// cut it off, the file still holds.
bool refuse(HangInput& input) {
  HangText& state = input.state;
  char after[kQuotedBytes + 1];
  if (state.token_open)
    continue_token(state, after, std::fread(after, 1, sizeof after, input.file.get()));
  const std::string token = quoted_token(state);
  print(stderr, "Nem hang fajl: `%s`, %" PRIu64 ". sor, %" PRIu64 ". oszlop: %s%s%s%s\n",
        input.path.c_str(), state.error_line, state.error_column, state.error,
        token.empty() ? "" : ": `", token.c_str(), token.empty() ? "" : "`");
  input.end = kUnsupportedFormat;
  return false;
}

// Ends the reading at the end of the text (returning false), saying how many
// samples were clipped.
bool reached_end(HangInput& input) {
  if (input.state.clipped > 0) {
    print(stderr, "%" PRIu64 " minta kivul esett a 16 bites tartomanyon, a szelere vagva\n",
          input.state.clipped);
  }
  input.end = kConverted;
  return false;
}

}  // namespace

bool open_hang(const std::string& path, HangInput& input) {
  int64_t regular_size;
  input.path = path;
  input.file = open_input(path, regular_size);
  return input.file != nullptr;
}

bool read_hang(HangInput& input, std::span<const int16_t>& samples) {
  // Static, so that no input can make them fail to be had.
  static char piece[kPieceBytes + kHangPadding];
  static int16_t piece_samples[kPieceBytes / 2 + 1];
  if (input.at_end) return reached_end(input);
  if (input.base == 0) fault_in(piece, sizeof piece);
  const size_t size = std::fread(piece, 1, kPieceBytes, input.file.get());
  if (std::ferror(input.file.get())) {
    print(stderr, "%s\n", kReadErrorMessage);
    input.end = kShortRead;
    return false;
  }
  input.at_end = size < kPieceBytes;
  std::memset(piece + size, ' ', kHangPadding);
  HangText& state = input.state;
  size_t rate_line = 0;
  if (input.base == 0) {
    rate_line = parse_rate_line(piece, size, input.at_end, state, input.rate);
    if (state.error) return refuse(input);
  }
  const size_t added =
      parse_samples(piece + rate_line, size - rate_line, input.base + rate_line, input.at_end,
                    state, piece_samples, kMaxWavSamples - input.count);
  if (state.error) return refuse(input);
  samples = {piece_samples, added};
  input.base += size;
  input.count += added;
  return true;
}
