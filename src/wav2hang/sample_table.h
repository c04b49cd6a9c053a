// The text of samples looked up in a table of every 16-bit value.
#ifndef WAV2HANG_SAMPLE_TABLE_H_
#define WAV2HANG_SAMPLE_TABLE_H_

#include <cstddef>
#include <cstdint>

// Longest text one sample takes: "-32768 ".
constexpr size_t kMaxSampleText = 7;

// Formats `count` samples at `out` as format_samples does, on any processor;
// `out` needs room for count * kMaxSampleText + 1 bytes. Returns the end of
// the text.
char* format_samples_portable(const int16_t* samples, size_t count, char* out);

#endif  // WAV2HANG_SAMPLE_TABLE_H_
