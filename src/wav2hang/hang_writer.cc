// Writes a hang file as the samples come: the rate on the first line, then
// every sample and a space.
#include <algorithm>

#include "platform.h"
#include "sample_formatter.h"
#include "wav2hang.h"

namespace {

// Text per write. A megabyte measured fastest: smaller writes pay more for
// each call, and 4 MiB writes were several times slower.
constexpr size_t kWriteBytes = size_t{1} << 20;
// Samples formatted between checks of the buffer's fill.
constexpr size_t kBatchSamples = 4096;
// Room for the rate line, a write's worth of text and the batch of samples that passes it.
constexpr size_t kBufferBytes = 16 + kWriteBytes + kBatchSamples * kMaxSampleText + 1;

// Static, so that no input can make it fail to be had; the pages a small
// file's text does not reach are never touched.
char buffer[kBufferBytes];

}  // namespace

void start_hang(const std::string& path, uint32_t rate, HangOutput& output) {
  start_staged(path, output.staged);
  output.used = size_t(std::snprintf(buffer, 16, "%u%s", rate, kLineBreak));
}

void write_hang(HangOutput& output, std::span<const int16_t> samples) {
  if (output.staged.failed) return;
  char* end = buffer + output.used;
  for (size_t done = 0; done < samples.size();) {
    const size_t count = std::min(kBatchSamples, samples.size() - done);
    end = format_samples(samples.data() + done, count, end);
    done += count;
    if (size_t(end - buffer) >= kWriteBytes) {
      write_staged(output.staged, buffer, size_t(end - buffer));
      end = buffer;
    }
  }
  output.used = size_t(end - buffer);
}

bool finish_hang(HangOutput& output) {
  write_staged(output.staged, buffer, output.used);
  output.used = 0;
  return finish_staged(output.staged);
}

void abandon_hang(HangOutput& output) {
  abandon_staged(output.staged);
}
