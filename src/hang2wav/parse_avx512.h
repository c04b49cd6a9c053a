// Reads hang text up to 16 samples at a time with AVX-512, on processors that have it.
#ifndef WAV2HANG_PARSE_AVX512_H_
#define WAV2HANG_PARSE_AVX512_H_

#include <cstdint>

// The sample blanks among the 64 bytes at `bytes`, a bit each (the first
// byte's lowest), as take_groups_avx512 finds them.
uint64_t blanks_avx512(const char* bytes);

// Takes groups of up to 16 plain samples (a sign or none, then digits, 8
// bytes at most, each followed by a blank) from `p`, which is a sample's
// start or a blank, while 64 bytes remain before `end` and room for 16
// samples before `out_end`. Writes them at `out`, counts the lines they end
// (moving `line` and `line_start`) and the samples clipped, and moves `p`
// and `out` on. Stops, for the careful loop, where a group holds anything
// else.
void take_groups_avx512(const char*& p, const char* end, int16_t*& out, const int16_t* out_end,
                        uint64_t& line, const char*& line_start, uint64_t& clipped);

#endif  // WAV2HANG_PARSE_AVX512_H_
