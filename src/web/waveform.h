// The page's waveform, built as the samples pass: at most kColumns columns,
// each the least and the most of `span` samples; when a long recording fills
// them, each two merge into one and the span doubles.
#ifndef WAV2HANG_WAVEFORM_H_
#define WAV2HANG_WAVEFORM_H_

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kColumns = 65536;

struct Waveform {
  int16_t low[kColumns];
  int16_t high[kColumns];
  size_t columns = 0;    // columns begun
  uint64_t span = 1;     // samples a column holds
  uint64_t in_last = 0;  // samples the last column holds so far
  uint64_t samples = 0;
};

// Starts `wave` empty.
void clear_waveform(Waveform& wave);

// Adds the samples that follow those already added.
void add_to_waveform(Waveform& wave, std::span<const int16_t> samples);

#endif  // WAV2HANG_WAVEFORM_H_
