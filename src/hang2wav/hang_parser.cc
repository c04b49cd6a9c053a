// Reads a hang file's rate and samples from bytes held in memory.
#include "hang_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "hang_blanks.h"
#include "text_swar.h"

namespace {

constexpr uint64_t kMaxRate = 0xffffffff;  // every rate a WAV header can hold

bool is_digit(unsigned char c) {
  return unsigned(c - '0') < 10;
}

void set_error(ParseState& state, const char* what, uint64_t offset) {
  state.error = what;
  state.error_line = state.line;
  state.error_column = offset - state.line_start + 1;
}

// Adds the bytes from `p` up to the token's end or `end` to the token, as
// many as it keeps.
void add_to_token(ParseState& state, const char* p, const char* end) {
  for (; p < end && !ends_quoted_token(*p) && state.token_size < sizeof state.token; ++p) {
    state.token[state.token_size++] = *p;
  }
  state.token_open = p == end && state.token_size < sizeof state.token;
}

// Keeps the token at fault, which starts at `p` or, where its first bytes
// are kept already, goes on there. A blank where a token belongs is quoted
// alone.
void quote_from(ParseState& state, const char* p, const char* end, bool at_end) {
  if (state.token_size == 0 && p < end && ends_quoted_token(*p)) {
    state.token[state.token_size++] = *p;
    return;
  }
  add_to_token(state, p, end);
  state.token_open = state.token_open && !at_end;
}

// `magnitude` with the digit `c` after it, saturated past 6 digits, which clip anyway.
uint32_t add_digit(uint32_t magnitude, char c) {
  return magnitude > 99999 ? 1000000 : magnitude * 10 + uint32_t(c - '0');
}

int16_t clip(uint32_t magnitude, bool negative, ParseState& state) {
  if (negative) {
    if (magnitude <= 32768) return int16_t(-int32_t(magnitude));
    ++state.clipped;
    return -32768;
  }
  if (magnitude <= 32767) return int16_t(magnitude);
  ++state.clipped;
  return 32767;
}

// A piece of text being parsed, and the samples taken from it.
struct Piece {
  const char* text;
  const char* end;
  uint64_t base;  // the file offset of `text`
  bool at_end;    // no piece follows
  int16_t* out;
  uint64_t room;  // the most samples `out` may take
  size_t written = 0;

  uint64_t offset(const char* p) const { return base + uint64_t(p - text); }
};

// Writes the sample that `state` holds, clipped; false, refusing it at
// `sample_start`, where there is no room left.
bool take(Piece& piece, ParseState& state, uint64_t sample_start) {
  if (piece.written == piece.room) {
    set_error(state, "tul sok minta", sample_start);
    return false;
  }
  piece.out[piece.written++] = clip(state.magnitude, state.negative, state);
  return true;
}

// Finishes the sample a piece before cut off with the digits this piece
// starts with. Returns where the parsing goes on, or null where it stops:
// the sample goes on into the next piece, or is at fault.
const char* finish_cut_sample(Piece& piece, ParseState& state) {
  const char* p = piece.text;
  for (; is_digit(*p); ++p) state.magnitude = add_digit(state.magnitude, *p);
  state.has_digits = state.has_digits || p > piece.text;
  if (p == piece.end && !piece.at_end) {
    add_to_token(state, piece.text, piece.end);
    return nullptr;
  }
  state.in_sample = false;
  if (!state.has_digits || !is_sample_blank(*p))
    set_error(state, "hibas minta", state.sample_start);
  if (state.error || !take(piece, state, state.sample_start)) {
    quote_from(state, piece.text, piece.end, piece.at_end);
    return nullptr;
  }
  return p;
}

// Passes the blank at `p`, a run of them 8 bytes at a time, counting lines.
const char* pass_blanks(const Piece& piece, ParseState& state, const char* p) {
  if (piece.end - p >= 8 && is_sample_blank(p[1])) {
    const uint64_t word = swar::load_little_endian(p);
    if (swar::blank_bytes(word) == 0x8080808080808080) {
      if (const uint64_t newlines = swar::newline_bytes(word)) {
        state.line += uint64_t(std::popcount(newlines));
        state.line_start = piece.offset(p) + 8 - unsigned(std::countl_zero(newlines)) / 8;
      }
      return p + 8;
    }
  }
  if (*p == '\n') {
    ++state.line;
    state.line_start = piece.offset(p) + 1;
  }
  return p + 1;
}

// Reads the sample that starts at `p`. Returns the byte after it, or null
// where the parsing stops: the sample goes on into the next piece, or is at
// fault.
const char* read_sample(Piece& piece, ParseState& state, const char* p) {
  const char* const token = p;
  state.negative = *p == '-';
  p += state.negative || *p == '+';
  const char* const digits = p;
  const uint64_t word = swar::load_little_endian(p);
  const unsigned length = swar::leading_digits(word);
  if (length < 8) {
    state.magnitude = length > 0 ? swar::digits_value(word, length) : 0;
    p += length;
  } else {
    state.magnitude = 0;
    for (; is_digit(*p); ++p) state.magnitude = add_digit(state.magnitude, *p);
  }
  if (p >= piece.end && !piece.at_end) {
    state.in_sample = true;
    state.has_digits = p > digits;
    state.sample_start = piece.offset(token);
    state.token_size = 0;
    add_to_token(state, token, piece.end);
    return nullptr;
  }
  if (p == digits || !is_sample_blank(*p)) set_error(state, "hibas minta", piece.offset(token));
  if (state.error || !take(piece, state, piece.offset(token))) {
    state.token_size = 0;
    quote_from(state, token, piece.end, piece.at_end);
    return nullptr;
  }
  return p;
}

// Lets the fast path take what groups of plain samples it can from `p` on.
const char* take_groups_from(TakeGroups groups, Piece& piece, ParseState& state, const char* p,
                             const int16_t* out_end) {
  int16_t* at = piece.out + piece.written;
  const char* line_start = nullptr;
  groups(p, piece.end, at, out_end, state.line, line_start, state.clipped);
  if (line_start) state.line_start = piece.offset(line_start);
  piece.written = size_t(at - piece.out);
  return p;
}

}  // namespace

size_t parse_rate_line(const char* text, size_t size, bool whole, ParseState& state,
                       uint32_t& rate) {
  const char* p = text;
  const char* const end = text + size;
  const auto skip_blanks = [&] {
    while (p < end && is_rate_blank(*p)) ++p;
  };
  if (size == 0) {
    set_error(state, "ures fajl", 0);
    return 0;
  }
  if (size >= 4 && std::memcmp(p, "RIFF", 4) == 0) {
    set_error(state, "ez WAV fajl: a wav2hang olvassa", 0);
    quote_from(state, p, end, whole);
    return 0;
  }
  // A byte order mark is no column of the line: no editor shows it.
  if (size >= 3 && std::memcmp(p, "\xef\xbb\xbf", 3) == 0) p += 3;
  state.line_start = uint64_t(p - text);
  skip_blanks();
  const char* const token = p;
  p += p < end && *p == '+';
  const char* const digits = p;
  uint64_t value = 0;
  for (; p < end && is_digit(*p) && value <= kMaxRate; ++p) value = value * 10 + uint64_t(*p - '0');
  const bool rate_ends = p == end ? whole : is_rate_blank(*p) || *p == '\r' || *p == '\n';
  if (p == digits || value > kMaxRate || !rate_ends) {
    // Where the rate is, or the line's start where there is nothing in its place.
    const bool at_rate = token < end && *token != '\r' && *token != '\n';
    const char* const at = at_rate ? token : text + state.line_start;
    set_error(state, "hibas mintaveteli frekvencia", uint64_t(at - text));
    quote_from(state, at, end, whole);
    return 0;
  }
  skip_blanks();
  rate = uint32_t(value);
  if (p < end && *p == '\r' && (p + 1 == end || p[1] != '\n')) {
    // A CR alone, as old Mac text ends a line, is a blank before the
    // samples: lines are counted by line feeds alone, as among them.
    return size_t(p - text);
  }
  const size_t line_break = p == end ? 0 : *p == '\n' ? 1 : *p == '\r' ? 2 : 0;
  if (p < end && line_break == 0) {
    set_error(state, "a frekvencia soraban mas is all", uint64_t(p - text));
    quote_from(state, p, end, whole);
    return 0;
  }
  p += line_break;
  ++state.line;
  state.line_start = uint64_t(p - text);
  return size_t(p - text);
}

size_t parse_samples(TakeGroups groups, const char* text, size_t size, uint64_t base, bool at_end,
                     ParseState& state, int16_t* out, uint64_t room) {
  Piece piece{text, text + size, base, at_end, out, room};
  const char* p = state.in_sample ? finish_cut_sample(piece, state) : text;
  // Room for every sample the vector path may write: as many as the text can hold.
  const int16_t* const out_end = out + std::min<uint64_t>(room, size / 2 + 1);
  while (p && p < piece.end) {
    if (groups && piece.end - p >= 64) {
      p = take_groups_from(groups, piece, state, p, out_end);
      if (p >= piece.end) break;
    }
    p = is_sample_blank(*p) ? pass_blanks(piece, state, p) : read_sample(piece, state, p);
  }
  return piece.written;
}

void continue_token(ParseState& state, const char* text, size_t size) {
  if (state.token_open) add_to_token(state, text, text + size);
  state.token_open = false;
}

std::string quoted_token(const ParseState& state) {
  std::string quoted;
  for (size_t i = 0; i < std::min(state.token_size, kQuotedBytes); ++i) {
    const auto byte = static_cast<unsigned char>(state.token[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      quoted += char(byte);
    } else {
      const char hex[] = "0123456789abcdef";
      quoted += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    }
  }
  if (state.token_size > kQuotedBytes) quoted += "...";
  return quoted;
}
