// The summary lines that both programs print, so that they read alike.
#ifndef WAV2HANG_SUMMARY_LINES_H_
#define WAV2HANG_SUMMARY_LINES_H_

#include <cstdint>

// "8000Hz ", on standard output.
void print_rate_line(uint32_t rate);

// "100 samples ", on standard output.
void print_count_line(uint64_t count);

#endif  // WAV2HANG_SUMMARY_LINES_H_
