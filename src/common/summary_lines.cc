// The summary lines that both programs print.
#include "summary_lines.h"

#include <cinttypes>

#include "print.h"

void print_rate_line(uint32_t rate) {
  print(stdout, "%" PRIu32 "Hz \n", rate);
}

void print_count_line(uint64_t count) {
  print(stdout, "%" PRIu64 " samples \n", count);
}
