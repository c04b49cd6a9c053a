// Formats samples 32 at a time with AVX-512, on processors that have it.
#ifndef WAV2HANG_FORMAT_AVX512_H_
#define WAV2HANG_FORMAT_AVX512_H_

#include <cstddef>
#include <cstdint>

// Formats whole groups of 32 samples as format_samples does, as many as are
// sure to fit in the room for count * kMaxSampleText + 1 bytes at `out`, and
// moves `out` to the end of the text. Returns how many samples it formatted.
size_t format_groups_avx512(const int16_t* samples, size_t count, char*& out);

#endif  // WAV2HANG_FORMAT_AVX512_H_
