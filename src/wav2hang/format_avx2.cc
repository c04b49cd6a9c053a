// The hang text of 16 samples at a time with AVX2, computed rather than looked
// up, so that nothing of it is evicted from the cache. The digits come from
// multiplications by reciprocals; each sample gets an 8-byte slot with its
// text at the end, "-ddddd ", its leading zeros turned to '-', and in its
// first byte how many bytes come before the text. Slots are packed two by
// two and each pair is stored as 16 bytes, one after another. Quiet blocks,
// whose few table entries stay in the cache, come from the table instead.
#include "format_avx2.h"

#include <algorithm>

#include "sample_table.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define WAV2HANG_AVX2 __attribute__((target("avx2")))

namespace {

// Blocks whose samples all lie within +-999 go to the table: their few
// entries stay in the L1 cache, and one load a sample beats computing. A
// block is small enough to be in the cache still when it is formatted.
constexpr int kLoudFrom = 1000;
constexpr size_t kBlock = 256;

WAV2HANG_AVX2 inline __m256i words(int value) {
  return _mm256_set1_epi16(short(value));
}

// The multiplier is hidden from the compiler, which would otherwise spell
// each multiplication as several shifts and adds.
WAV2HANG_AVX2 inline __m256i times(__m256i value, int multiplier) {
  __m256i factor = words(multiplier);
  asm("" : "+x"(factor));
  return _mm256_mullo_epi16(value, factor);
}

// `value` / `divisor` for the ranges used here, as (value * multiplier) >> (16 + shift).
WAV2HANG_AVX2 inline __m256i divide(__m256i value, int multiplier, int shift) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(value, words(multiplier)), shift);
}

// Two ASCII digits of `value` (0-99) in one word, tens first in memory:
// value * 256 - tens * 2559 is ones * 256 + tens.
WAV2HANG_AVX2 inline __m256i two_digits(__m256i value) {
  const __m256i tens = divide(value, 6554, 0);
  return _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(value, 8), words(0x3030)),
                          times(tens, 2559));
}

// -3 in the low byte where `low` is set (-1), in the high byte where `high`
// is: added, what turns those '0's into '-'.
WAV2HANG_AVX2 inline __m256i dashes(__m256i low, __m256i high) {
  return times(_mm256_add_epi16(low, _mm256_slli_epi16(high, 8)), 3);
}

// The slots of 16 samples as four words each, byte by byte: the count of
// bytes before the text, '-', five digits and the space. A negative number's
// text keeps the last '-' before its digits, a positive number's none.
WAV2HANG_AVX2 void slot_words(__m256i sample, __m256i slot[4]) {
  const __m256i magnitude = _mm256_abs_epi16(sample);     // -32768 gives 32768, unsigned
  const __m256i thousands = divide(magnitude, 33555, 9);  // 0-32
  const __m256i tens = divide(magnitude, 52429, 3);       // 0-3276
  const __m256i ones = _mm256_sub_epi16(magnitude, times(tens, 10));
  const __m256i hundreds_tens = _mm256_sub_epi16(tens, times(thousands, 100));
  // Which digits are leading zeros (-1 where so), from the quotients, which
  // fit signed compares; the magnitude does not for -32768.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i no_10000 = _mm256_cmpgt_epi16(words(10), thousands);
  const __m256i no_1000 = _mm256_cmpeq_epi16(thousands, zero);
  const __m256i no_100 = _mm256_cmpgt_epi16(words(10), tens);
  const __m256i no_10 = _mm256_cmpeq_epi16(tens, zero);
  // 2 + leading zeros - (1 if negative).
  const __m256i before = _mm256_sub_epi16(
      _mm256_srai_epi16(sample, 15),
      _mm256_add_epi16(_mm256_add_epi16(no_10000, no_1000), _mm256_add_epi16(no_100, no_10)));
  slot[0] = _mm256_add_epi16(before, words(0x2D02));
  slot[1] = _mm256_add_epi16(two_digits(thousands), dashes(no_10000, no_1000));
  slot[2] = _mm256_add_epi16(two_digits(hundreds_tens), dashes(no_100, no_10));
  slot[3] = _mm256_add_epi16(ones, words(0x2030));
}

// Two slots in each 128-bit half to the text of their two samples, from the
// half's first byte: the second slot's text is shifted to the front of its
// 8 bytes, so that it follows the first's, then the half is turned by the
// first slot's count.
WAV2HANG_AVX2 inline __m256i packed_pair(__m256i slots) {
  const __m256i second_count =
      _mm256_slli_epi64(_mm256_and_si256(slots, _mm256_setr_epi64x(0, 0xFF, 0, 0xFF)), 3);
  const __m256i shifted = _mm256_srlv_epi64(slots, second_count);
  const __m256i turn =
      _mm256_add_epi8(_mm256_shuffle_epi8(slots, _mm256_setzero_si256()),
                      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1,
                                       2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  return _mm256_shuffle_epi8(shifted, turn);
}

// Whether every sample lies within +-999: unsigned, sample + 999 is then at
// most 1998.
WAV2HANG_AVX2 inline __m256i loud_bits(const int16_t* samples) {
  const __m256i sample = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples));
  return _mm256_subs_epu16(_mm256_add_epi16(sample, words(kLoudFrom - 1)),
                           words(2 * kLoudFrom - 2));
}

WAV2HANG_AVX2 bool all_quiet(const int16_t* samples, size_t count) {
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i loud = _mm256_or_si256(loud_bits(samples + i), loud_bits(samples + i + 16));
    if (!_mm256_testz_si256(loud, loud)) return false;
  }
  for (; i < count; ++i) {
    if (samples[i] >= kLoudFrom || samples[i] <= -kLoudFrom) return false;
  }
  return true;
}

// The text of the 16 samples at `samples`, stored from `at`, which needs room
// for 12 bytes past it. Returns the end of the text.
WAV2HANG_AVX2 inline __attribute__((always_inline)) char* format_group(const int16_t* samples,
                                                                       char* at) {
  __m256i slot[4];
  slot_words(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples)), slot);
  // Words to slots, two samples to each 128-bit half: samples 0-1 and 8-9,
  // 2-3 and 10-11, 4-5 and 12-13, 6-7 and 14-15.
  const __m256i low01 = _mm256_unpacklo_epi16(slot[0], slot[1]);
  const __m256i high01 = _mm256_unpackhi_epi16(slot[0], slot[1]);
  const __m256i low23 = _mm256_unpacklo_epi16(slot[2], slot[3]);
  const __m256i high23 = _mm256_unpackhi_epi16(slot[2], slot[3]);
  const __m256i pairs[4] = {packed_pair(_mm256_unpacklo_epi32(low01, low23)),
                            packed_pair(_mm256_unpackhi_epi32(low01, low23)),
                            packed_pair(_mm256_unpacklo_epi32(high01, high23)),
                            packed_pair(_mm256_unpackhi_epi32(high01, high23))};
  // Each pair's text length in a dword, pairs in order: 16 - the two counts.
  alignas(32) uint32_t length[8];
  _mm256_store_si256(
      reinterpret_cast<__m256i*>(length),
      _mm256_sub_epi32(_mm256_set1_epi32(16 + 2 * 0x2D00), _mm256_madd_epi16(slot[0], words(1))));
  asm("" : "+m"(length));  // read back one by one, cheaper than extracting
  for (int pair = 0; pair < 4; ++pair) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(pairs[pair]));
    at += length[pair];
  }
  for (int pair = 0; pair < 4; ++pair) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_extracti128_si256(pairs[pair], 1));
    at += length[4 + pair];
  }
  return at;
}

}  // namespace

WAV2HANG_AVX2 size_t format_groups_avx2(const int16_t* samples, size_t count, char*& out) {
  // A group's pairs are stored as 16 bytes each, up to 12 past its text. The
  // room left, at least 7 bytes for each sample to come and one, holds that
  // from 18 samples on.
  char* at = out;  // a local, which the stores below cannot be taken to change
  size_t done = 0;
  while (done + 18 <= count) {
    const size_t block_end = done + std::min(kBlock, count - done);
    if (all_quiet(samples + done, block_end - done)) {
      at = format_samples_portable(samples + done, block_end - done, at);
      done = block_end;
      continue;
    }
    for (; done + 16 <= block_end && done + 18 <= count; done += 16) {
      at = format_group(samples + done, at);
    }
  }
  out = at;
  return done;
}

#else

size_t format_groups_avx2(const int16_t*, size_t, char*&) {
  return 0;
}

#endif
