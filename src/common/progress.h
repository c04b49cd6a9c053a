// A long run shows that it works: where standard error is a terminal or a
// console (never where it is redirected, so that no script sees a byte
// more), a run that has lasted a second shows how much of its input it has
// done, in per cent, on one line that it erases before it says anything else.
#ifndef WAV2HANG_PROGRESS_H_
#define WAV2HANG_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <string>

struct Progress {
  bool watched = false;  // standard error is a terminal, and the total is known
  uint64_t total = 0;    // the input's bytes, or its samples: the unit is the caller's
  std::chrono::steady_clock::time_point began{};
  int shown = -1;  // the per cent on the line, -1 while there is none
};

// Starts counting towards `total` (0: unknown, never shown).
void start_progress(Progress& progress, uint64_t total);

// Says that `done` of the total is done; the line shows it from a second on.
void advance_progress(Progress& progress, uint64_t done);

// Erases the line, where one is shown.
void end_progress(Progress& progress);

// The per cent of `total` that `done` is, 0 to 100.
int per_cent(uint64_t done, uint64_t total);

// The line's text for `per_cent`, as it goes out after a carriage return.
std::string progress_text(int per_cent);

#endif  // WAV2HANG_PROGRESS_H_
