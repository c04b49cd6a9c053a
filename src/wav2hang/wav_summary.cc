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
  const char* formats[] = {"%u channels \n", "%ubit \n", "mode: %u\n"};
  const unsigned values[] = {header.channels, header.bits, header.format};
  for (int i = 0; i < 3; ++i) {
    print(stdout, formats[i], values[i]);
    std::fflush(stdout);
  }
  print_count_line(sample_count(header));
  std::fflush(stdout);
}
