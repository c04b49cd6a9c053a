// Plain samples 8 bytes at a time: the sign, the digits and the blank after
// them found in one word, the digits made a number at once, and the sign
// and the clipping applied without a branch, which random signs would
// mispredict half the time.
#include "parse_swar.h"

#include <algorithm>

#include "hang_blanks.h"
#include "text_swar.h"

void take_groups_swar(const char*& p, const char* end, int16_t*& out, const int16_t* out_end,
                      uint64_t& line, const char*& line_start, uint64_t& clipped) {
  while (end - p >= 8 && out < out_end) {
    const uint64_t word = swar::load_little_endian(p);
    const auto first = static_cast<unsigned char>(word);
    if (is_sample_blank(first)) {
      if (first == '\n') {
        ++line;
        line_start = p + 1;
      }
      ++p;
      continue;
    }
    const unsigned signed_ = first == '-' || first == '+';
    // Without the sign; the byte shifted in is no digit.
    const uint64_t digits = word >> (8 * signed_);
    const unsigned length = swar::leading_digits(digits);
    if (length == 0 || length > 5 || !is_sample_blank(p[signed_ + length])) return;
    const auto magnitude = int32_t(swar::digits_value(digits, length));
    const int32_t negative = -int32_t(first == '-');
    const int32_t value = (magnitude ^ negative) - negative;
    const int32_t kept = std::clamp(value, -32768, 32767);
    clipped += kept != value;
    *out++ = int16_t(kept);
    p += signed_ + length;
  }
}
