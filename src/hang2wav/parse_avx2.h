// Reads hang text with AVX2, on x86-64 processors that have it and lack
// what the AVX-512 path needs.
#ifndef WAV2HANG_PARSE_AVX2_H_
#define WAV2HANG_PARSE_AVX2_H_

#include <cstdint>

// The sample blanks among the 64 bytes at `bytes`, a bit each (the first
// byte's lowest), as take_groups_avx2 finds them.
uint64_t blanks_avx2(const char* bytes);

// Takes every plain sample (a sign or none, then digits, 8 bytes at most,
// then a blank) that the 64 bytes from `p` hold whole, block after block:
// `p` is a sample's start or a blank; it goes on while 64 bytes remain
// before `end` and room for 32 samples before `out_end`. Writes them at
// `out`, counts the lines they end (moving `line` and `line_start`) and the
// samples clipped, and moves `p` and `out` on. Stops, for the careful loop,
// at the first sample that is not plain.
void take_groups_avx2(const char*& p, const char* end, int16_t*& out, const int16_t* out_end,
                      uint64_t& line, const char*& line_start, uint64_t& clipped);

#endif  // WAV2HANG_PARSE_AVX2_H_
