// What hang2wav prints of the sound it read.
#ifndef WAV2HANG_HANG_SUMMARY_H_
#define WAV2HANG_HANG_SUMMARY_H_

#include <cstdint>

// The rate and the sample count, a line each.
void print_hang_summary(uint32_t rate, uint64_t count);

#endif  // WAV2HANG_HANG_SUMMARY_H_
