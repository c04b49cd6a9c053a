// Hang text read with AVX2: two 32-byte compares classify the 64 bytes
// ahead (blanks, digits, signs, line feeds) into bit masks, which say where
// each sample starts and ends; every sample the block holds whole is read
// with one 8-byte load, and four at a time are made numbers in the 64-bit
// lanes of a vector. No sample's place waits for the one before it to be
// read, so the processor overlaps them.
#include "parse_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "text_swar.h"

#define WAV2HANG_PARSE_AVX2 __attribute__((target("avx2,popcnt,bmi,bmi2")))

namespace {

// What each of 64 bytes is, a bit each, the first byte's lowest.
struct ByteClasses {
  uint64_t blank;    // is_sample_blank
  uint64_t digit;    // '0' to '9'
  uint64_t sign;     // '-' or '+'
  uint64_t newline;  // '\n'
};

// The plain samples that a block starting at a sample's start holds whole,
// each a sign or none, then digits, 8 bytes at most, then a blank: those
// before the first byte that breaks the rule, where the careful loop reads
// on.
struct WindowSamples {
  uint64_t starts;  // each sample's first byte (and any later start)
  uint64_t ends;    // the blank after each
  int count;
};

inline WindowSamples window_samples(const ByteClasses& is) {
  const uint64_t text = ~is.blank;
  // The block's first byte starts a sample: the byte before it counts as blank.
  const uint64_t starts = text & (is.blank << 1 | 1);
  // Any byte but a digit, a blank or a sign that starts a sample followed by
  // a digit, and the start of 9 non-blanks in a row.
  const uint64_t twos = text & text >> 1, fours = twos & twos >> 2;
  const uint64_t wrong =
      (text & ~is.digit & ~(is.sign & starts & is.digit >> 1)) | (fours & fours >> 4 & text >> 8);
  const uint64_t ends = is.blank & text << 1 & ((wrong & -wrong) - 1);
  return {starts, ends, std::popcount(ends)};
}

// Moves `p` past the samples and blanks before byte `from` of its block and
// the blanks from there on, to the next sample's start or the block's end,
// counting the line feeds passed and where the last one's line starts.
inline void pass_to_next_sample(const char*& p, int from, const ByteClasses& is, uint64_t& line,
                                const char*& line_start) {
  const uint64_t after = from == 64 ? 0 : ~is.blank & ~uint64_t{0} << from;
  const uint64_t passed = after ? (after & -after) - 1 : ~uint64_t{0};
  if (const uint64_t newlines = is.newline & passed) {
    line += uint64_t(std::popcount(newlines));
    line_start = p + 64 - std::countl_zero(newlines);
  }
  p += after ? std::countr_zero(after) : 64;
}

// The bytes of `text` equal to `c`, a bit each.
WAV2HANG_PARSE_AVX2 inline uint32_t equal_to(__m256i text, char c) {
  return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(text, _mm256_set1_epi8(c))));
}

// The bytes of `text` from `low` to `high`, a bit each.
WAV2HANG_PARSE_AVX2 inline uint32_t within(__m256i text, char low, char high) {
  const __m256i above_low = _mm256_sub_epi8(text, _mm256_set1_epi8(low));
  const __m256i capped = _mm256_min_epu8(above_low, _mm256_set1_epi8(char(high - low)));
  return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(capped, above_low)));
}

// The sample blanks (is_sample_blank) among the 32 bytes of `text`.
WAV2HANG_PARSE_AVX2 inline uint32_t blank_mask(__m256i text) {
  return equal_to(text, ' ') | within(text, '\t', '\r');
}

WAV2HANG_PARSE_AVX2 inline uint64_t joined(uint32_t low, uint32_t high) {
  return uint64_t(high) << 32 | low;
}

WAV2HANG_PARSE_AVX2 inline ByteClasses classify(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {
      joined(blank_mask(low), blank_mask(high)),
      joined(within(low, '0', '9'), within(high, '0', '9')),
      joined(equal_to(low, '-') | equal_to(low, '+'), equal_to(high, '-') | equal_to(high, '+')),
      joined(equal_to(low, '\n'), equal_to(high, '\n'))};
}

// The text of each sample ending at a set bit of `ends` in the 64 bytes at
// `p`: its 8 bytes from its start, moved up so that its last byte is the
// lane's last (the sample is at most 8 bytes long).
WAV2HANG_PARSE_AVX2 inline uint64_t sample_word(const char* p, uint64_t& starts, uint64_t& ends) {
  const int start = std::countr_zero(starts), blank = std::countr_zero(ends);
  starts &= starts - 1;
  ends &= ends - 1;
  // Past the last sample taken the word means nothing, and its lane is never
  // stored; the load stays within the block and the padding after the text.
  const unsigned unused = unsigned(8 - (blank - start)) * 8 & 63;
  return swar::load_little_endian(p + start) << unused;
}

// Four samples' words made numbers at once: each byte's digit (a sign and
// the bytes before the sample, moved in as zeros, count as 0), two
// multiply-adds and a multiplication. Negative where the sample starts
// with '-'.
WAV2HANG_PARSE_AVX2 inline __m256i values_of(__m256i words) {
  const __m256i shifted = _mm256_sub_epi8(words, _mm256_set1_epi8('0'));
  const __m256i digits = _mm256_max_epi8(shifted, _mm256_setzero_si256());
  const __m256i minus = _mm256_cmpeq_epi8(shifted, _mm256_set1_epi8(char('-' - '0')));
  const __m256i negative =
      _mm256_xor_si256(_mm256_cmpeq_epi64(minus, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
  const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010a));
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
  const __m256i value = _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi64x(10000)),
                                         _mm256_srli_epi64(fours, 32));
  return _mm256_sub_epi64(_mm256_xor_si256(value, negative), negative);
}

// Writes the four values of `values` at `out` as 16-bit samples, each
// outside -32768..32767 set to the nearer end, and returns how many of the
// first `count` were.
WAV2HANG_PARSE_AVX2 inline unsigned store_clipped(__m256i values, int16_t* out, int count) {
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi64(values, _mm256_set1_epi64x(32767)),
                                          _mm256_cmpgt_epi64(_mm256_set1_epi64x(-32768), values));
  const unsigned clipped = unsigned(std::popcount(
      unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(outside))) & ((1u << count) - 1)));
  // Each value fits 32 bits: the low halves, then packed with saturation.
  const __m256i halves = _mm256_permute4x64_epi64(_mm256_shuffle_epi32(values, 0x08), 0x08);
  const __m128i samples = _mm_packs_epi32(_mm256_castsi256_si128(halves), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), samples);
  return clipped;
}

}  // namespace

WAV2HANG_PARSE_AVX2 uint64_t blanks_avx2(const char* bytes) {
  return classify(bytes).blank;
}

WAV2HANG_PARSE_AVX2 void take_groups_avx2(const char*& text_at, const char* end, int16_t*& out_at,
                                          const int16_t* out_end, uint64_t& line_at,
                                          const char*& line_start_at, uint64_t& clipped_at) {
  // Kept in registers, written back once: the stores of samples would
  // otherwise make the compiler keep them in memory.
  const char* p = text_at;
  int16_t* out = out_at;
  uint64_t line = line_at, clipped = clipped_at;
  const char* line_start = line_start_at;
  while (end - p >= 64 && out_end - out >= 32) {
    const ByteClasses is = classify(p);
    // A run of blanks (a text of mostly blanks, long indents) is passed whole.
    if (is.blank & 1) {
      pass_to_next_sample(p, 0, is, line, line_start);
      continue;
    }
    WindowSamples samples = window_samples(is);
    if (samples.count == 0) break;
    const int taken = 64 - std::countl_zero(samples.ends);  // through the last one's blank
    // Every sample the block holds, 4 at a time.
    for (int done = 0; done < samples.count; done += 4) {
      uint64_t& starts = samples.starts;
      uint64_t& ends = samples.ends;
      const uint64_t a = sample_word(p, starts, ends), b = sample_word(p, starts, ends);
      const uint64_t c = sample_word(p, starts, ends), d = sample_word(p, starts, ends);
      const __m256i words = _mm256_set_epi64x(int64_t(d), int64_t(c), int64_t(b), int64_t(a));
      clipped += store_clipped(values_of(words), out + done, std::min(samples.count - done, 4));
    }
    out += samples.count;
    pass_to_next_sample(p, taken, is, line, line_start);
  }
  text_at = p;
  out_at = out;
  line_at = line;
  line_start_at = line_start;
  clipped_at = clipped;
}

#else

uint64_t blanks_avx2(const char*) {
  return 0;
}
void take_groups_avx2(const char*&, const char*, int16_t*&, const int16_t*, uint64_t&, const char*&,
                      uint64_t&) {}

#endif
