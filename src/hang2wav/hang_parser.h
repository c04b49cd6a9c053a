// hang2wav's parser: a hang file's text over bytes in memory, no I/O here.
#ifndef WAV2HANG_HANG_PARSER_H_
#define WAV2HANG_HANG_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>

// The most bytes of the token at fault that a refusal quotes.
constexpr size_t kQuotedBytes = 32;

// Where the reader stands in the text, carried from one piece to the next,
// and what went wrong, if anything.
struct ParseState {
  uint64_t line = 1;        // the line of the next byte, from 1
  uint64_t line_start = 0;  // the file offset of that line's first byte
  uint64_t clipped = 0;     // samples outside -32768..32767, set to the nearer end
  // A sample whose text goes on into the next piece.
  bool in_sample = false;
  bool negative = false;
  bool has_digits = false;
  uint32_t magnitude = 0;       // saturated past 6 digits, which clip anyway
  uint64_t sample_start = 0;    // its file offset
  const char* error = nullptr;  // what is wrong with the text; null while nothing is
  uint64_t error_line = 0;      // where the wrong token starts, from 1
  uint64_t error_column = 0;    // in bytes, from 1
  // The token at fault, to quote: its first bytes, one more than are quoted
  // so that a longer one shows as cut, and whether it may go on past the
  // piece that cut it off (continue_token takes the rest). A sample begun in
  // one piece keeps its first bytes here until it ends.
  char token[kQuotedBytes + 1] = {};
  size_t token_size = 0;
  bool token_open = false;
};

// The most samples a WAV file's 32-bit sizes can hold.
constexpr uint64_t kMaxWavSamples = (uint64_t{0xffffffff} - 36) / 2;

// Spaces that must follow each piece of text given to parse_samples: it reads
// a number 8 bytes at a time.
constexpr size_t kHangPadding = 8;

// Reads the rate line at the start of the text, after a UTF-8 byte order
// mark: blanks, the rate (0 to 4294967295, as a WAV header holds it, a plus
// sign allowed), blanks, then a line break, a CR alone (left for the samples
// as a blank) or the end. `size` bytes are the whole text when `whole`.
// Returns the bytes the line took, or 0 with state.error set.
size_t parse_rate_line(const char* text, size_t size, bool whole, ParseState& state,
                       uint32_t& rate);

// A fast path: takes groups of plain samples from `p` onwards, moving `p`
// and `out` on and counting the lines and the clipped samples, as
// take_groups_avx512 does. Null: the careful loop takes all.
using TakeGroups = void (*)(const char*& p, const char* end, int16_t*& out, const int16_t* out_end,
                            uint64_t& line, const char*& line_start, uint64_t& clipped);

// Parses the samples in the `size` bytes at `text`, the piece of the text at
// file offset `base`, followed by kHangPadding spaces: signed decimal
// integers separated by whitespace. `groups` takes what it can, the careful
// loop the rest. A sample cut off at the end of the piece is finished by the
// next call; `at_end` says no piece follows. `out` has room for size / 2 + 1
// samples; more than `room` of them is an error. Returns how many it wrote;
// stops at an error (state.error).
size_t parse_samples(TakeGroups groups, const char* text, size_t size, uint64_t base, bool at_end,
                     ParseState& state, int16_t* out, uint64_t room);

// Adds to the token at fault the bytes that follow the piece that cut it
// off: `size` bytes of the text after that piece.
void continue_token(ParseState& state, const char* text, size_t size);

// The token at fault as a refusal quotes it: at most kQuotedBytes bytes, then
// "..." where it is longer; each byte that is not printable ASCII as \xNN.
std::string quoted_token(const ParseState& state);

// The fast path the program takes: the fastest vector path this
// processor has and the build allows (WAV2HANG_MAX_VECTOR, as for wav2hang's
// formatter), else take_groups_swar. Tests check it against each build's cap.
TakeGroups fastest_parse_path();

#endif  // WAV2HANG_HANG_PARSER_H_
