// A long run shows that it works: where standard error is a terminal or a
// console (never where it is redirected, so that no script sees a byte
// more), a run that has lasted a second shows how much of its input it has
// done, in per cent, on one line that it erases before it says anything else.
#ifndef WAV2HANG_PROGRESS_H_
#define WAV2HANG_PROGRESS_H_

#include <cstdint>

#include "run_watch.h"

// The progress line on standard error, as a run's watch.
RunWatch terminal_progress();

// The per cent of `total` that `done` is, 0 to 100.
int per_cent(uint64_t done, uint64_t total);

#endif  // WAV2HANG_PROGRESS_H_
