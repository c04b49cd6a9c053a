// The summary of the sound a hang file holds, in the lines wav2hang prints.
#include "hang_summary.h"

#include "summary_lines.h"

void print_hang_summary(uint32_t rate, uint64_t count) {
  print_rate_line(rate);
  print_count_line(count);
}
