// Reads a WAV file: prints its header, accepts only 16-bit mono PCM, loads the samples.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "input_file.h"
#include "memory_hints.h"
#include "platform.h"
#include "run_end.h"
#include "wav2hang.h"
#include "wav_header.h"
#include "wav_summary.h"

namespace {

// A stretch of the file held in memory: `size` bytes from offset `base`.
// The stream always stands at base + size.
constexpr size_t kWindow = size_t{64} * 1024;
struct Window {
  unsigned char bytes[kWindow];
  size_t size = 0;
  uint64_t base = 0;
};

// Samples a pipe's storage grows by at first; it then doubles with what arrives.
constexpr size_t kFirstPieceBytes = 1 << 20;

// Fills the window from the stream after what it keeps, taking at most `limit` bytes.
void fill(FILE* file, Window& window, uint64_t limit = kWindow) {
  const size_t room = static_cast<size_t>(std::min<uint64_t>(kWindow - window.size, limit));
  window.size += std::fread(window.bytes + window.size, 1, room, file);
}

// Reads and drops `count` bytes, for a stream that cannot seek (a pipe).
bool skip_by_reading(FILE* file, Window& window, uint64_t count) {
  for (; count > 0; count -= window.size) {
    window.size = 0;
    fill(file, window, count);
    if (window.size == 0) return false;
  }
  return true;
}

// Moves the window to start at `offset`: keeps the bytes it already holds from
// there, skips forward by seeking or reading, and seeks back only where it
// must. False where the stream cannot get there.
bool move_window(FILE* file, Window& window, uint64_t offset) {
  const uint64_t end = window.base + window.size;
  size_t kept = 0;
  if (offset >= window.base && offset <= end) {
    kept = static_cast<size_t>(end - offset);
    std::memmove(window.bytes, window.bytes + (window.size - kept), kept);
  } else if (offset > end) {
    if (!seek_file(file, int64_t(offset - end), SEEK_CUR) &&
        !skip_by_reading(file, window, offset - end)) {
      return false;
    }
  } else if (!seek_file(file, int64_t(offset), SEEK_SET)) {
    return false;
  }
  window.size = kept;
  window.base = offset;
  fill(file, window);
  return true;
}

// Finds the format and the data: at fixed offsets, or through the chunks of a RIFF/WAVE file.
WavHeader find_header(FILE* file, Window& window) {
  if (!is_riff_wave(window.bytes, window.size))
    return parse_fixed_header(window.bytes, window.size);
  WavHeader header;
  walk_chunks(header, window.bytes, window.size, window.base);
  while (!(header.found_format && header.found_data)) {
    const uint64_t before = window.base + window.size;
    if (!move_window(file, window, header.next_chunk) || window.base + window.size == before) break;
    walk_chunks(header, window.bytes, window.size, window.base);
  }
  return header;
}

// Sizes the sample storage. Large storage is asked for in huge pages and
// faulted in with one call.
void grow_samples(Samples& samples, size_t count) {
  if (count * 2 > (size_t{4} << 20) && count > samples.capacity()) {
    Samples larger;
    larger.reserve(count);
    use_huge_pages(larger.data(), count * 2);
    fault_in(larger.data(), count * 2);
    larger.assign(samples.begin(), samples.end());
    samples.swap(larger);
  }
  samples.resize(count);
}

// Sizes the sample storage, or ends the run when the memory cannot be had:
// more samples than a 32-bit process can address, or more than the system gives.
void resize_samples(Samples& samples, size_t count) {
  if (count > samples.max_size()) fail(kNoMemoryMessage, kNoMemory);
  try {
    grow_samples(samples, count);
  } catch (const std::bad_alloc&) {
    fail(kNoMemoryMessage, kNoMemory);
  }
}

// Loads `want` bytes of samples from the window and the stream after it. The
// storage starts at the `expected` bytes (even) and grows only with what arrives.
bool load_samples(FILE* file, const Window& window, uint64_t want, uint64_t expected,
                  Samples& samples) {
  uint64_t got = 0;
  size_t from_window = window.size;
  while (got < want) {
    if (got == samples.size() * 2) {
      const uint64_t next = std::min(want, std::max({expected, got * 2, uint64_t{2}}));
      resize_samples(samples, static_cast<size_t>(next / 2));
    }
    auto* dest = reinterpret_cast<unsigned char*>(samples.data()) + got;
    const size_t room = static_cast<size_t>(samples.size() * 2 - got);
    size_t n;
    if (from_window > 0) {
      n = std::min(room, from_window);
      std::memcpy(dest, window.bytes + (window.size - from_window), n);
      from_window -= n;
    } else {
      n = std::fread(dest, 1, room, file);
      if (n == 0) return false;
    }
    got += n;
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (int16_t& sample : samples) {
      const auto bits = static_cast<uint16_t>(sample);
      sample = static_cast<int16_t>(bits >> 8 | bits << 8);
    }
  }
  return !std::ferror(file);
}

}  // namespace

bool read_wav(const std::string& path, Sound& sound) {
  int64_t regular_size;
  File file = open_input(path, regular_size);
  if (!file) return false;
  // Not zeroed: only the pages the file fills get touched.
  auto window = std::make_unique_for_overwrite<Window>();
  fill(file.get(), *window);
  print_header_dump(window->bytes, window->size);
  const WavHeader header = find_header(file.get(), *window);
  print_wav_summary(header);

  if (header.format != 1 || header.bits != 16 || header.channels != 1) {
    fail("Csak 16 bites mono PCM (mode 1) wav formatum tamogatott", kUnsupportedFormat);
  }
  sound.rate = header.rate;
  const uint64_t want = uint64_t{sample_count(header)} * 2;
  const uint64_t expected =
      regular_size >= 0 ? sample_bytes_held(header, uint64_t(regular_size)) : kFirstPieceBytes;
  if (!header.found_data || !move_window(file.get(), *window, header.data_offset) ||
      !load_samples(file.get(), *window, want, expected, sound.samples)) {
    fail(kReadErrorMessage, kShortRead);
  }
  return true;
}
