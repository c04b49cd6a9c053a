// Reads plain samples 8 bytes at a time in a 64-bit word, on any processor:
// the path of processors without a vector path (arm64, armhf, s390x).
#ifndef WAV2HANG_PARSE_SWAR_H_
#define WAV2HANG_PARSE_SWAR_H_

#include <cstdint>

// Takes plain samples (a sign or none, then 1 to 5 digits, then a blank)
// and the blanks between them, one sample a step: `p` is a sample's start
// or a blank; it goes on while 8 bytes remain before `end` and room for a
// sample before `out_end`. Writes them at `out`, counts the lines it passes
// (moving `line` and `line_start`) and the samples clipped, and moves `p`
// and `out` on. Stops, for the careful loop, at the first sample that is
// not plain.
void take_groups_swar(const char*& p, const char* end, int16_t*& out, const int16_t* out_end,
                      uint64_t& line, const char*& line_start, uint64_t& clipped);

#endif  // WAV2HANG_PARSE_SWAR_H_
