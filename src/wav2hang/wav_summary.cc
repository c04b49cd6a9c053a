// The dump and the summary of a WAV file's header. Each line is flushed as
// it is printed, so that it stands before any message on standard error.
#include "wav_summary.h"

#include <cstdio>

#include "print.h"
#include "summary_lines.h"

void print_header_dump(const unsigned char* bytes, size_t size) {
  char line[kHeaderSize * 3 + 2];
  char* out = line;
  for (size_t i = 0; i < kHeaderSize; ++i) out += std::sprintf(out, "%x ", i < size ? bytes[i] : 0);
  print(stdout, "%s\n", line);
  std::fflush(stdout);
}

void print_wav_summary(const WavHeader& header) {
  print_rate_line(header.rate);
  std::fflush(stdout);
  print(stdout, "%u channels \n", unsigned{header.channels});
  std::fflush(stdout);
  print(stdout, "%ubit \n", unsigned{header.bits});
  std::fflush(stdout);
  print(stdout, "mode: %u\n", unsigned{header.format});
  std::fflush(stdout);
  print_count_line(sample_count(header));
  std::fflush(stdout);
}
