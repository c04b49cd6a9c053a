// Writes a Sound as a hang file: the rate on the first line, then every sample and a space.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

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

// Samples per chunk: under a megabyte of text, written with one call. Larger
// writes measured slower, smaller ones pay more for each call.
constexpr size_t kChunkSamples = size_t{128} * 1024;

// Removes what a failed write left at `path`, unless it is not a regular file (a device, say).
void remove_partial(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
}

bool write_out(std::FILE* file, const char* begin, const char* end) {
  return std::fwrite(begin, 1, size_t(end - begin), file) == size_t(end - begin);
}

// Formats the samples chunk by chunk into a ring of buffers and writes the
// chunks in order. Both cores work on it, each taking whichever job is ready:
// writing the next chunk, or formatting one ahead. The kernel's copy into the
// file costs about as much as the formatting, so whichever is slower on the
// day gets shared out, and the formatting mostly hides behind the writing.
struct ChunkRing {
  static constexpr size_t kSlots = 4;

  std::FILE* file;
  const Samples& samples;
  const size_t chunks = (samples.size() + kChunkSamples - 1) / kChunkSamples;
  const size_t slot_size = std::min(kChunkSamples, samples.size()) * kMaxSampleText + 1;
  std::unique_ptr<char[]> memory{new char[kSlots * slot_size]};
  const char* ends[kSlots] = {};  // where each slot's text ends; null until it is formatted
  std::mutex mutex;
  std::condition_variable changed;
  size_t next_format = 0;  // chunks handed out for formatting
  size_t next_write = 0;   // chunks written
  bool writing = false;    // a thread is writing chunk `next_write`
  bool failed = false;     // a write failed: everyone stops

  ChunkRing(std::FILE* out, const Samples& all) : file(out), samples(all) {}

  char* slot(size_t chunk) { return memory.get() + chunk % kSlots * slot_size; }

  // Takes jobs until every chunk is written or a write fails.
  void work() {
    std::unique_lock lock(mutex);
    while (next_write < chunks && !failed) {
      if (!writing && ends[next_write % kSlots]) {
        write_next(lock);
      } else if (next_format < chunks && next_format - next_write < kSlots) {
        format_ahead(lock);
      } else {
        changed.wait(lock);
        continue;
      }
      changed.notify_all();
    }
  }

  // Writes the next chunk in order, which is formatted and which no one else writes.
  void write_next(std::unique_lock<std::mutex>& lock) {
    const size_t chunk = next_write;
    const char* end = ends[chunk % kSlots];
    writing = true;
    lock.unlock();
    const bool written = write_out(file, slot(chunk), end);
    lock.lock();
    writing = false;
    ends[chunk % kSlots] = nullptr;
    ++next_write;
    failed = failed || !written;
  }

  // Formats the next chunk that has a free slot.
  void format_ahead(std::unique_lock<std::mutex>& lock) {
    const size_t chunk = next_format++;
    const size_t first = chunk * kChunkSamples;
    const size_t count = std::min(kChunkSamples, samples.size() - first);
    lock.unlock();
    const char* end = format_samples(samples.data() + first, count, slot(chunk));
    lock.lock();
    ends[chunk % kSlots] = end;
  }
};

// Writes the samples' text: on two threads when there is more than a chunk,
// on one when no second thread can be started (a process limit, say).
bool write_samples(std::FILE* file, const Samples& samples) {
  ChunkRing ring(file, samples);
  std::thread helper;
  if (ring.chunks > 1) {
    try {
      helper = std::thread([&ring] { ring.work(); });
    } catch (const std::system_error&) {
    }
  }
  ring.work();
  if (helper.joinable()) helper.join();
  return !ring.failed;
}

}  // namespace

// Fast because a sample costs one table load, one 8-byte store and an add:
// no division, no branch on the digits, no loop over the characters. The
// table is indexed by the signed sample itself (one sign-extending load), and
// four loads go ahead of their stores, as on loud sound they miss the L1 cache.
char* format_samples(const int16_t* samples, size_t count, char* out) {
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

bool write_hang(const std::string& path, const Sound& sound) {
  // Binary mode and no stdio buffer: each chunk goes out in one write, where
  // a Windows text-mode stream would cut it into 2 KiB pieces.
  File file(std::fopen(path.c_str(), "wb"));
  bool written = false;
  if (file) {
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    char rate_line[16];
    const int length = std::snprintf(rate_line, sizeof rate_line, "%u%s", sound.rate, kLineBreak);
    written = write_out(file.get(), rate_line, rate_line + length) &&
              write_samples(file.get(), sound.samples);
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
