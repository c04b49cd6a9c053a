// Formats samples 16 at a time with AVX2, on processors that have it.
#ifndef WAV2HANG_FORMAT_AVX2_H_
#define WAV2HANG_FORMAT_AVX2_H_

#include <cstddef>
#include <cstdint>

// Formats the whole groups of 16 among `count` samples as format_samples
// does, into the room for count * kMaxSampleText + 1 bytes at `out`, and
// moves `out` to the end of the text. Returns how many samples it formatted.
// Blocks of quiet samples (all within +-999) it takes from the table, which
// is faster for them.
size_t format_groups_avx2(const int16_t* samples, size_t count, char*& out);

#endif  // WAV2HANG_FORMAT_AVX2_H_
