// The hang text of 32 samples at a time, computed rather than looked up: the
// digits come from multiplications by reciprocals, each sample gets an 8-byte
// slot "-ddddd " and a byte mask drops the sign of positive numbers and the
// leading zeros as the slots are packed together. It formats noise about twice
// as fast as the table and quiet sound about a third faster.
#include "format_avx512.h"

#include "sample_table.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <initializer_list>

#define WAV2HANG_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))

namespace {

// Word indexes that gather eight slots from the words of eight samples: the
// sign word and the middle word from the first vector (samples in words 0-15
// and 16-31), the last word and the space from the second (32-47, 48).
struct SlotPermutes {
  uint16_t slots[2][32];  // samples 0-7 and 8-15 of the sixteen
};

constexpr SlotPermutes make_slot_permutes() {
  SlotPermutes permutes{};
  for (int half = 0; half < 2; ++half) {
    for (int slot = 0; slot < 8; ++slot) {
      const auto sample = uint16_t(8 * half + slot);
      permutes.slots[half][4 * slot] = sample;                     // sign and ten-thousands
      permutes.slots[half][4 * slot + 1] = uint16_t(16 + sample);  // thousands and hundreds
      permutes.slots[half][4 * slot + 2] = uint16_t(32 + sample);  // tens and ones
      permutes.slots[half][4 * slot + 3] = 48;                     // the space
    }
  }
  return permutes;
}

alignas(64) constexpr SlotPermutes kSlotPermutes = make_slot_permutes();

WAV2HANG_AVX512 inline __m512i words(int value) {
  return _mm512_set1_epi16(short(value));
}

// `value` / `divisor` for the ranges used here, as (value * multiplier) >> (16 + shift).
WAV2HANG_AVX512 inline __m512i divide(__m512i value, int multiplier, int shift) {
  return _mm512_srli_epi16(_mm512_mulhi_epu16(value, words(multiplier)), shift);
}

// Two ASCII digits of `value` (0-99) in one word, tens first in memory.
WAV2HANG_AVX512 inline __m512i two_digits(__m512i value) {
  const __m512i tens = divide(value, 6554, 0);
  const __m512i ones = _mm512_sub_epi16(value, _mm512_mullo_epi16(tens, words(10)));
  return _mm512_or_si512(words(0x3030), _mm512_or_si512(tens, _mm512_slli_epi16(ones, 8)));
}

}  // namespace

WAV2HANG_AVX512 size_t format_groups_avx512(const int16_t* samples, size_t count, char*& out) {
  // A group's last vector store writes 64 bytes from at most 24 samples' text
  // in: a group goes ahead only while that fits in the room the caller has.
  char* at = out;  // a local, which the stores below cannot be taken to change
  const char* const room_end = at + count * kMaxSampleText + 1;
  size_t done = 0;
  for (; done + 32 <= count && at + 24 * kMaxSampleText + 64 <= room_end; done += 32) {
    const __m512i sample = _mm512_loadu_si512(samples + done);
    const __m512i magnitude = _mm512_abs_epi16(sample);  // -32768 gives 32768, unsigned
    const __m512i hundreds = divide(magnitude, 5243, 3);
    const __m512i below_100 = _mm512_sub_epi16(magnitude, _mm512_mullo_epi16(hundreds, words(100)));
    const __m512i ten_thousands = divide(hundreds, 656, 0);
    const __m512i hundreds_below_100 =
        _mm512_sub_epi16(hundreds, _mm512_mullo_epi16(ten_thousands, words(100)));
    // Slot words: "-" and the ten-thousands, two digits, two digits, " ".
    const __m512i sign_word = _mm512_or_si512(words(0x302D), _mm512_slli_epi16(ten_thousands, 8));
    const __m512i middle_word = two_digits(hundreds_below_100);
    const __m512i last_word = two_digits(below_100);

    // Which slot bytes to keep: the sign if negative, the last `digits` digit
    // bytes (bits 1-5), and the space (bit 6).
    __m512i shift = words(4);  // 5 - digits
    for (int limit : {10, 100, 1000, 10000}) {
      const __mmask32 longer = _mm512_cmpge_epu16_mask(magnitude, words(limit));
      shift = _mm512_mask_sub_epi16(shift, longer, shift, words(1));
    }
    __m512i keep = _mm512_and_si512(_mm512_sllv_epi16(words(0x3E), shift), words(0x3E));
    keep = _mm512_or_si512(keep, words(0x40));
    keep = _mm512_mask_add_epi16(keep, _mm512_movepi16_mask(sample), keep, words(1));
    alignas(32) uint64_t keep_masks[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(keep_masks),
                       _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, keep));

    // Samples 0-15, then 16-31: their sign and middle words in one vector,
    // their last words and spaces in another, then eight slots at a time.
    const __m512i fronts[2] = {_mm512_maskz_shuffle_i64x2(0xFF, sign_word, middle_word, 0x44),
                               _mm512_maskz_shuffle_i64x2(0xFF, sign_word, middle_word, 0xEE)};
    const __m512i backs[2] = {_mm512_maskz_shuffle_i64x2(0xFF, last_word, words(' '), 0x44),
                              _mm512_maskz_shuffle_i64x2(0xFF, last_word, words(' '), 0xEE)};
    for (int vector = 0; vector < 4; ++vector) {
      const __m512i slots = _mm512_permutex2var_epi16(
          fronts[vector / 2], _mm512_load_si512(kSlotPermutes.slots[vector % 2]),
          backs[vector / 2]);
      _mm512_storeu_si512(at, _mm512_maskz_compress_epi8(keep_masks[vector], slots));
      at += _mm_popcnt_u64(keep_masks[vector]);
    }
  }
  out = at;
  return done;
}

#else

size_t format_groups_avx512(const int16_t*, size_t, char*&) {
  return 0;
}

#endif
