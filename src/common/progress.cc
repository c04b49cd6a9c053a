// The progress line: redrawn after a carriage return only when its per cent
// changes, erased with blanks.
#include "progress.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "print.h"

namespace {

constexpr std::chrono::seconds kQuietFor{1};

}  // namespace

int per_cent(uint64_t done, uint64_t total) {
  if (total == 0 || done >= total) return 100;
  return int(done * 100 / total);  // a total far below 2^64 / 100: never 100 before the end
}

namespace {

// The line's text for `per_cent`, as it goes out after a carriage return.
std::string progress_text(int per_cent) {
  return std::to_string(per_cent) + "%";
}

// The run's one progress line.
struct Progress {
  bool watched = false;  // standard error is a terminal, and the total is known
  uint64_t total = 0;
  std::chrono::steady_clock::time_point began{};
  int shown = -1;  // the per cent on the line, -1 while there is none
} progress;

void start_progress(uint64_t total) {
  progress.total = total;
  progress.watched = total > 0 && is_terminal(stderr);
  progress.began = std::chrono::steady_clock::now();
  progress.shown = -1;
}

void advance_progress(std::span<const int16_t>, uint64_t done) {
  if (!progress.watched) return;
  const int now = per_cent(done, progress.total);
  if (now == progress.shown) return;
  if (progress.shown < 0 && std::chrono::steady_clock::now() - progress.began < kQuietFor) return;
  print(stderr, "\r%s", progress_text(now).c_str());
  std::fflush(stderr);
  progress.shown = now;
}

void end_progress() {
  if (progress.shown < 0) return;
  print(stderr, "\r%s\r", std::string(progress_text(progress.shown).size(), ' ').c_str());
  std::fflush(stderr);
  progress.shown = -1;
}

}  // namespace

RunWatch terminal_progress() {
  return {start_progress, advance_progress, end_progress};
}
