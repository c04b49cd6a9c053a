// Parses a hang file's text as the reader does, a piece at a time: the rate
// line from the first piece, which holds it whole, then the samples of every
// piece, each followed by the spaces the reader pads it with, and the rest of
// a token at fault that a piece cut off.
#ifndef WAV2HANG_TESTS_PARSE_IN_PIECES_H_
#define WAV2HANG_TESTS_PARSE_IN_PIECES_H_

#include <algorithm>
#include <string>
#include <vector>

#include "hang_parser.h"

struct ParsedHang {
  uint32_t rate = 0;
  std::vector<int16_t> samples;
  HangText state;  // the error, if any, and the clipped count
};

// `piece` bytes a piece; more than `room` samples is an error; `groups` is
// the vector path, as the program picks it unless given.
inline ParsedHang parse_in_pieces(const std::string& text, size_t piece,
                                  uint64_t room = kMaxWavSamples,
                                  TakeGroups groups = fastest_parse_path()) {
  ParsedHang parsed;
  HangText& state = parsed.state;
  size_t first = std::max(piece, std::min(text.find('\n'), text.size() - 1) + 1);
  size_t read = 0;  // the bytes given so far
  for (size_t size = std::min(first, text.size());; size = std::min(piece, text.size() - read)) {
    const size_t base = read;
    read += size;
    const bool at_end = read == text.size();
    std::string bytes = text.substr(base, size) + std::string(kHangPadding, ' ');
    size_t rate_line = 0;
    if (base == 0) {
      rate_line = parse_rate_line(bytes.data(), size, at_end, state, parsed.rate);
      if (state.error) break;
    }
    std::vector<int16_t> out(size / 2 + 1);
    const size_t added =
        parse_samples_with(groups, bytes.data() + rate_line, size - rate_line, base + rate_line,
                           at_end, state, out.data(), room - parsed.samples.size());
    parsed.samples.insert(parsed.samples.end(), out.begin(), out.begin() + ptrdiff_t(added));
    if (state.error || at_end) break;
  }
  // The rest of a token at fault that a piece cut off, as the reader reads it.
  const std::string after = text.substr(read, kQuotedBytes + 1);
  if (state.error) continue_token(state, after.data(), after.size());
  return parsed;
}

#endif  // WAV2HANG_TESTS_PARSE_IN_PIECES_H_
