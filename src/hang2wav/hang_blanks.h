// The blanks of hang text, each set defined here alone: the vector paths'
// own tests of them are checked against these for every byte value.
#ifndef WAV2HANG_HANG_BLANKS_H_
#define WAV2HANG_HANG_BLANKS_H_

// What separates samples: the ASCII whitespace, space and tab through CR.
constexpr bool is_sample_blank(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// What may stand around the rate on its line: space and tab. The line ends
// in LF or CR LF.
constexpr bool is_rate_blank(unsigned char c) {
  return c == ' ' || c == '\t';
}

// Where a quoted token ends, on the rate line too: at a sample blank, so
// that a line break or a stray CR after a wrong rate is not quoted with it.
constexpr bool ends_quoted_token(unsigned char c) {
  return is_sample_blank(c);
}

#endif  // WAV2HANG_HANG_BLANKS_H_
