// Writes a Sound as a hang file: the rate on the first line, then every sample and a space.
#include <algorithm>

#include "output_file.h"
#include "platform.h"
#include "sample_formatter.h"
#include "wav2hang.h"

namespace {

// Text per write. A megabyte measured fastest: smaller writes pay more for
// each call, and 4 MiB writes were several times slower.
constexpr size_t kWriteBytes = size_t{1} << 20;
// Samples formatted between checks of the buffer's fill.
constexpr size_t kChunkSamples = 4096;
// Room for the rate line, a write's worth of text and the chunk that passes it.
constexpr size_t kBufferBytes = 16 + kWriteBytes + kChunkSamples * kMaxSampleText + 1;

bool write_out(OutputFile& output, const char* begin, const char* end) {
  return write_output(output, begin, size_t(end - begin));
}

// Formats the samples after the `used` bytes already in `buffer`, writing a
// megabyte of text at a time.
bool write_all(OutputFile& output, const Samples& samples, char* buffer, size_t used) {
  char* end = buffer + used;
  for (size_t done = 0; done < samples.size();) {
    const size_t count = std::min(kChunkSamples, samples.size() - done);
    end = format_samples(samples.data() + done, count, end);
    done += count;
    if (size_t(end - buffer) >= kWriteBytes) {
      if (!write_out(output, buffer, end)) return false;
      end = buffer;
    }
  }
  return write_out(output, buffer, end);
}

}  // namespace

bool write_hang(const std::string& path, const Sound& sound) {
  // Static, so that no input can make it fail to be had; the pages a small
  // file's text does not reach are never touched.
  static char buffer[kBufferBytes];
  OutputFile output;
  bool written = open_output(path, output);
  if (written) {
    // No stdio buffer: each megabyte goes out in one write, where a Windows
    // text-mode stream would cut it into 2 KiB pieces.
    std::setvbuf(output.stream, nullptr, _IONBF, 0);
    const int rate_line = std::snprintf(buffer, 16, "%u%s", sound.rate, kLineBreak);
    written = write_all(output, sound.samples, buffer, size_t(rate_line));
    written = finish_output(output, written);
  }
  if (!written) say_unwritable(path);
  return written;
}
