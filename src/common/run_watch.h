// Whoever watches a run as it goes: a terminal's progress line, or the page
// that converts in a browser and draws the samples as they pass.
#ifndef WAV2HANG_RUN_WATCH_H_
#define WAV2HANG_RUN_WATCH_H_

#include <cstdint>
#include <span>

struct RunWatch {
  // The reading starts: `total` is the input's size in bytes, or 0 where unknown.
  void (*start)(uint64_t total);
  // Each piece of samples as it is read, with the input's bytes read so far.
  void (*piece)(std::span<const int16_t> samples, uint64_t done);
  // The reading is over, before anything more is said.
  void (*end)();
};

#endif  // WAV2HANG_RUN_WATCH_H_
