// The summary of the sound a hang file holds, in the lines wav2hang prints.
#include "hang_summary.h"

#include "summary_lines.h"

void print_hang_summary(const Sound& sound) {
  print_rate_line(sound.rate);
  print_count_line(sound.samples.size());
}
