// Hang text 8 bytes at a time in a 64-bit word (SWAR), for the careful loop,
// the SWAR path and the AVX2 path: each function gives a byte's answer in
// its high bit, or a count.
#ifndef WAV2HANG_TEXT_SWAR_H_
#define WAV2HANG_TEXT_SWAR_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace swar {

constexpr uint64_t kHigh = 0x8080808080808080, kOnes = 0x0101010101010101;

// The 8 bytes at `p` as a number whose lowest byte is the first.
inline uint64_t load_little_endian(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The high bit of each byte of `word` that equals `c` (below 0x80). Below
// 0x80, adding to a byte never carries into the next.
inline uint64_t bytes_equal(uint64_t word, unsigned char c) {
  const uint64_t low = word & ~kHigh;
  return ~((low ^ (kOnes * c)) + kOnes * 0x7f) & ~word & kHigh;
}

// The high bit of each byte of `word` that is a sample blank
// (is_sample_blank): a space, or tab through CR.
inline uint64_t blank_bytes(uint64_t word) {
  const uint64_t low = word & ~kHigh;
  const uint64_t from_tab = low + kOnes * (0x80 - '\t');
  const uint64_t past_cr = low + kOnes * (0x80 - '\r' - 1);
  return bytes_equal(word, ' ') | (from_tab & ~past_cr & ~word & kHigh);
}

// The high bit of each byte of `word` that is a line feed.
inline uint64_t newline_bytes(uint64_t word) {
  return bytes_equal(word, '\n');
}

// How many of the 8 bytes of `word` are digits before the first that is not.
// A digit's byte less '0' is 0-9; adding 0x76 leaves every other byte with
// its high bit set (a byte from 0x80 up carries into the next, but only
// bytes before the first non-digit count).
inline unsigned leading_digits(uint64_t word) {
  const uint64_t values = word - 0x3030303030303030;
  const uint64_t not_digit = ((values + 0x7676767676767676) | values) & kHigh;
  return unsigned(std::countr_zero(not_digit)) / 8;
}

// The value of the first `length` (1-7) digits of `word`, all at once.
inline uint32_t digits_value(uint64_t word, unsigned length) {
  uint64_t digits = (word - 0x3030303030303030) << (64 - 8 * length);
  digits = (digits * 10 + (digits >> 8)) & 0x00ff00ff00ff00ff;
  digits = (digits * 100 + (digits >> 16)) & 0x0000ffff0000ffff;
  return uint32_t((digits * 10000 + (digits >> 32)) & 0xffffffff);
}

}  // namespace swar

#endif  // WAV2HANG_TEXT_SWAR_H_
