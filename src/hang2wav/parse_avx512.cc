// Hang text read up to 16 samples at a time with AVX-512: masks of the 64
// bytes ahead say where each sample starts and ends; a byte permutation puts
// each sample's digits at the end of a 64-bit lane, 8 samples to a vector,
// and two multiply-adds and a multiplication turn the lanes into numbers. No
// sample waits for the one before it to be read.
#include "parse_avx512.h"

#if defined(__x86_64__)
// GCC 12 warns inside its own AVX-512 intrinsics, which start from an
// undefined vector (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <bit>

#define WAV2HANG_PARSE_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2")))

namespace {

// Byte tables: each byte's index; the lane (8 bytes) each byte lies in, and
// that lane's number plus 8 (for a second group of 8 samples); each byte's
// place in its lane counted from the lane's end (-8 to -1).
struct ByteTables {
  int8_t index[64], lane[64], second_lane[64], from_lane_end[64];
};

constexpr ByteTables make_byte_tables() {
  ByteTables tables{};
  for (int i = 0; i < 64; ++i) {
    tables.index[i] = int8_t(i);
    tables.lane[i] = int8_t(i / 8);
    tables.second_lane[i] = int8_t(8 + i / 8);
    tables.from_lane_end[i] = int8_t(i % 8 - 8);
  }
  return tables;
}

alignas(64) constexpr ByteTables kByteTables = make_byte_tables();

WAV2HANG_PARSE_AVX512 inline __m512i bytes(char value) {
  return _mm512_set1_epi8(value);
}

WAV2HANG_PARSE_AVX512 inline __m512i load(const int8_t* table) {
  return _mm512_load_si512(table);
}

// The sample blanks (is_sample_blank) among the 64 bytes of `text`.
WAV2HANG_PARSE_AVX512 inline uint64_t blank_mask(__m512i text) {
  return _mm512_cmpeq_epi8_mask(text, bytes(' ')) |
         _mm512_cmple_epu8_mask(_mm512_sub_epi8(text, bytes('\t')), bytes('\r' - '\t'));
}

// Makes numbers of up to 8 of the samples whose starts and ends `start_at`
// and `end_at` hold in order, those that the lanes in `lanes` pick (the
// first 8 or the next 8), and writes the first `count` of them at `out`;
// `minus` has a bit, in the same order, for each that starts with '-'.
// Returns how many lay outside -32768..32767 and were set to the nearer end.
WAV2HANG_PARSE_AVX512 inline unsigned take_group(__m512i text, __m512i start_at, __m512i end_at,
                                                 uint64_t minus, __m512i lanes, int count,
                                                 int16_t* out) {
  const auto group = __mmask8((1u << std::clamp(count, 0, 8)) - 1);
  // Lane j: the 8 bytes before its sample's blank, its digits kept, all else 0.
  const __m512i at =
      _mm512_add_epi8(_mm512_permutexvar_epi8(lanes, end_at), load(kByteTables.from_lane_end));
  const __m512i gathered = _mm512_permutexvar_epi8(at, text);
  const __mmask64 kept = _mm512_cmpge_epi8_mask(at, _mm512_permutexvar_epi8(lanes, start_at)) &
                         _mm512_cmple_epu8_mask(_mm512_sub_epi8(gathered, bytes('0')), bytes(9));
  const __m512i digits = _mm512_maskz_sub_epi8(kept, gathered, bytes('0'));
  const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010a));
  const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
  __m512i value = _mm512_add_epi64(_mm512_mul_epu32(fours, _mm512_set1_epi64(10000)),
                                   _mm512_srli_epi64(fours, 32));
  const auto negative = __mmask8(minus) & group;
  value = _mm512_mask_sub_epi64(value, negative, _mm512_setzero_si512(), value);
  const __m512i low = _mm512_set1_epi64(-32768), high = _mm512_set1_epi64(32767);
  const unsigned clipped =
      unsigned(std::popcount(unsigned(_mm512_mask_cmpgt_epi64_mask(group, value, high) |
                                      _mm512_mask_cmplt_epi64_mask(group, value, low))));
  value = _mm512_min_epi64(_mm512_max_epi64(value, low), high);
  _mm512_mask_cvtepi64_storeu_epi16(out, group, value);
  return clipped;
}

}  // namespace

WAV2HANG_PARSE_AVX512 uint64_t blanks_avx512(const char* bytes) {
  return blank_mask(_mm512_loadu_si512(bytes));
}

WAV2HANG_PARSE_AVX512 void take_groups_avx512(const char*& p, const char* end, int16_t*& out,
                                              const int16_t* out_end, uint64_t& line,
                                              const char*& line_start, uint64_t& clipped) {
  const __m512i index = load(kByteTables.index), lane = load(kByteTables.lane);
  const __m512i second_lane = load(kByteTables.second_lane);
  while (end - p >= 64 && out_end - out >= 16) {
    const __m512i text = _mm512_loadu_si512(p);
    const uint64_t blank = blank_mask(text);
    const uint64_t digit = _mm512_cmple_epu8_mask(_mm512_sub_epi8(text, bytes('0')), bytes(9));
    const uint64_t sign =
        _mm512_cmpeq_epi8_mask(text, bytes('-')) | _mm512_cmpeq_epi8_mask(text, bytes('+'));
    const uint64_t newline = _mm512_cmpeq_epi8_mask(text, bytes('\n'));
    const auto pass = [&](uint64_t passed, int count) {
      const uint64_t newlines = newline & passed;
      if (newlines) {
        line += uint64_t(std::popcount(newlines));
        line_start = p + 64 - std::countl_zero(newlines);
      }
      p += count;
    };
    // A run of blanks (a text of mostly blanks, long indents) is passed whole.
    if (blank & 1) {
      const int run = std::countr_one(blank);
      pass(run == 64 ? ~uint64_t{0} : (uint64_t{1} << run) - 1, run);
      continue;
    }
    // p is a sample's start: the byte before it counts as blank.
    const uint64_t starts = ~blank & (blank << 1 | 1);
    const uint64_t ends = blank & ~blank << 1;  // the blank after each sample
    if (ends == 0) return;
    const int count = std::min(std::popcount(ends), 16);
    const uint64_t last_end = _pdep_u64(uint64_t{1} << (count - 1), ends);
    const uint64_t taken = (last_end << 1) - 1;  // the samples' bytes, the last blank included
    // Every byte a digit, a blank or a sign that starts a sample followed by a digit.
    const uint64_t wrong = ~blank & ~digit & ~(sign & starts & digit >> 1);
    if ((wrong & taken) != 0) return;

    const __m512i start_at = _mm512_maskz_compress_epi8(starts & taken, index);
    const __m512i end_at = _mm512_maskz_compress_epi8(ends & taken, index);
    // Each sample's text within the 8 bytes before its blank.
    if (_mm512_mask_cmpgt_epi8_mask((uint64_t{1} << count) - 1, _mm512_sub_epi8(end_at, start_at),
                                    bytes(8)) != 0) {
      return;
    }
    // Whether each sample, in order, starts with '-'.
    const uint64_t minus =
        _mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(start_at, text), bytes('-'));
    clipped += take_group(text, start_at, end_at, minus, lane, count, out);
    clipped += take_group(text, start_at, end_at, minus >> 8, second_lane, count - 8, out + 8);
    out += count;

    // On to the next sample's start, past the blanks after the group.
    const uint64_t after = ~blank & ~taken;
    pass(after ? (after & -after) - 1 : ~uint64_t{0}, after ? std::countr_zero(after) : 64);
  }
}

#else

uint64_t blanks_avx512(const char*) {
  return 0;
}
void take_groups_avx512(const char*&, const char*, int16_t*&, const int16_t*, uint64_t&,
                        const char*&, uint64_t&) {}

#endif
