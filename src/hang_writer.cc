// Writes a Sound as a hang file: the rate on the first line, then every sample and a space.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "format_avx512.h"
#include "platform.h"
#include "wav2hang.h"

namespace {

// The text of every 16-bit sample with its trailing space, padded to 8 bytes
// so that one fixed-size copy writes it; the last byte holds the length.
struct SampleTable {
  char text[65536][8];
};

constexpr SampleTable make_table() {
  SampleTable table{};
  for (int value = -32768; value <= 32767; ++value) {
    char* text = table.text[value + 32768];
    unsigned magnitude = value < 0 ? unsigned(-value) : unsigned(value);
    int length = (value < 0) + 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) +
                 (magnitude >= 10000);
    text[0] = '-';
    text[length] = ' ';
    text[7] = char(length + 1);
    for (int at = length - 1; at >= (value < 0); --at, magnitude /= 10) {
      text[at] = char('0' + magnitude % 10);
    }
  }
  return table;
}

alignas(64) constexpr SampleTable kSampleTable = make_table();

// Text per write. A megabyte measured fastest: smaller writes pay more for
// each call, and 4 MiB writes were several times slower.
constexpr size_t kWriteBytes = size_t{1} << 20;
// Samples formatted between checks of the buffer's fill.
constexpr size_t kChunkSamples = 4096;

// Removes what a failed write left at `path`, unless it is not a regular file (a device, say).
void remove_partial(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
}

bool write_out(std::FILE* file, const char* begin, const char* end) {
  return std::fwrite(begin, 1, size_t(end - begin), file) == size_t(end - begin);
}

// Formats the samples after the `used` bytes already in `buffer`, writing a
// megabyte of text at a time.
bool write_all(std::FILE* file, const Samples& samples, char* buffer, size_t used) {
  char* end = buffer + used;
  for (size_t done = 0; done < samples.size();) {
    const size_t count = std::min(kChunkSamples, samples.size() - done);
    end = format_samples(samples.data() + done, count, end);
    done += count;
    if (size_t(end - buffer) >= kWriteBytes) {
      if (!write_out(file, buffer, end)) return false;
      end = buffer;
    }
  }
  return write_out(file, buffer, end);
}

}  // namespace

// Fast because a sample costs one table load, one 8-byte store and an add:
// no division, no branch on the digits, no loop over the characters. The
// table is indexed by the signed sample itself (one sign-extending load), and
// four loads go ahead of their stores, as on loud sound they miss the L1 cache.
char* format_samples_portable(const int16_t* samples, size_t count, char* out) {
  // Entries are read as whole words; the length is the word's last byte in memory.
  constexpr int kLengthShift = std::endian::native == std::endian::little ? 56 : 0;
  const char(*const zero)[8] = kSampleTable.text + 32768;
  const auto entry = [zero](int16_t sample) {
    uint64_t word;
    std::memcpy(&word, zero[sample], sizeof word);
    return word;
  };
  const auto put = [&](uint64_t word) {
    std::memcpy(out, &word, sizeof word);
    out += word >> kLengthShift & 0xff;
  };
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint64_t a = entry(samples[i]), b = entry(samples[i + 1]);
    const uint64_t c = entry(samples[i + 2]), d = entry(samples[i + 3]);
    put(a), put(b), put(c), put(d);
  }
  for (; i < count; ++i) put(entry(samples[i]));
  return out;
}

char* format_samples(const int16_t* samples, size_t count, char* out) {
  static const bool avx512 = has_avx512_formatter();
  const size_t done = avx512 ? format_groups_avx512(samples, count, out) : 0;
  return format_samples_portable(samples + done, count - done, out);
}

bool write_hang(const std::string& path, const Sound& sound) {
  const size_t text = std::min(kWriteBytes, sound.samples.size() * kMaxSampleText);
  std::unique_ptr<char[]> buffer(new char[16 + text + kChunkSamples * kMaxSampleText + 1]);
  // Binary mode and no stdio buffer: each megabyte goes out in one write, where
  // a Windows text-mode stream would cut it into 2 KiB pieces.
  File file(std::fopen(path.c_str(), "wb"));
  bool written = false;
  if (file) {
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    const int rate_line = std::snprintf(buffer.get(), 16, "%u%s", sound.rate, kLineBreak);
    written = write_all(file.get(), sound.samples, buffer.get(), size_t(rate_line));
    written = std::fclose(file.release()) == 0 && written;
    if (!written) remove_partial(path);
  }
  if (!written) {
    // The output path printed before this still waits in the stdout buffer:
    // let it out first, so that the two read in order on one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "nem irhato: `%s`\n", path.c_str());
  }
  return written;
}
