// Reads a WAV file: prints its header, accepts only 16-bit mono PCM, then
// hands on its samples a piece at a time.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input_file.h"
#include "memory_hints.h"
#include "platform.h"
#include "print.h"
#include "run_end.h"
#include "wav2hang.h"
#include "wav_header.h"
#include "wav_summary.h"

namespace {

// A stretch of the file held in memory: `size` bytes from offset `base`.
// The stream always stands at base + size.
constexpr size_t kViewBytes = size_t{64} * 1024;
struct FileView {
  unsigned char bytes[kViewBytes];
  size_t size = 0;
  uint64_t base = 0;
};

// Fills the view from the stream after what it keeps, taking at most `limit` bytes.
void fill(FILE* file, FileView& view, uint64_t limit = kViewBytes) {
  const size_t room = static_cast<size_t>(std::min<uint64_t>(kViewBytes - view.size, limit));
  view.size += std::fread(view.bytes + view.size, 1, room, file);
}

// Reads and drops `count` bytes, for a stream that cannot seek (a pipe).
bool skip_by_reading(FILE* file, FileView& view, uint64_t count) {
  for (; count > 0; count -= view.size) {
    view.size = 0;
    fill(file, view, count);
    if (view.size == 0) return false;
  }
  return true;
}

// Moves the view to start at `offset`: keeps the bytes it already holds from
// there, skips forward by seeking or reading, and seeks back only where it
// must. False where the stream cannot get there.
bool move_view(FILE* file, FileView& view, uint64_t offset) {
  const uint64_t end = view.base + view.size;
  size_t kept = 0;
  if (offset >= view.base && offset <= end) {
    kept = static_cast<size_t>(end - offset);
    std::memmove(view.bytes, view.bytes + (view.size - kept), kept);
  } else if (offset > end) {
    if (!seek_file(file, int64_t(offset - end), SEEK_CUR) &&
        !skip_by_reading(file, view, offset - end)) {
      return false;
    }
  } else if (!seek_file(file, int64_t(offset), SEEK_SET)) {
    return false;
  }
  view.size = kept;
  view.base = offset;
  fill(file, view);
  return true;
}

// Finds the format and the data: at fixed offsets, or through the chunks of a RIFF/WAVE file.
WavHeader find_header(FILE* file, FileView& view) {
  if (!is_riff_wave(view.bytes, view.size)) return parse_fixed_header(view.bytes, view.size);
  WavHeader header;
  walk_chunks(header, view.bytes, view.size, view.base);
  while (!(header.found_format && header.found_data)) {
    const uint64_t before = view.base + view.size;
    if (!move_view(file, view, header.next_chunk) || view.base + view.size == before) break;
    walk_chunks(header, view.bytes, view.size, view.base);
  }
  return header;
}

// Static, so that no input can make them fail to be had. The view holds
// the file's start, then the samples' first bytes; the piece, each piece of
// samples in turn.
FileView view;
int16_t piece[kPieceSamples];

// Reads `size` bytes of samples into `to`: first those the view still
// holds, then from the stream. False where the stream ends before them.
bool take_bytes(WavInput& input, unsigned char* to, size_t size) {
  const size_t from_view = std::min(input.in_view, size);
  std::memcpy(to, view.bytes + (view.size - input.in_view), from_view);
  input.in_view -= from_view;
  const size_t rest = size - from_view;
  return rest == 0 || std::fread(to + from_view, 1, rest, input.file.get()) == rest;
}

// Ends the opening with `message` and `status`: the file is refused.
bool refuse(WavInput& input, const char* message, ExitStatus status) {
  print(stderr, "%s\n", message);
  input.outcome = status;
  return false;
}

}  // namespace

bool open_wav(const std::string& path, WavInput& input) {
  int64_t regular_size;
  input.file = open_input(path, regular_size);
  if (!input.file) {
    input.outcome = kCannotOpen;
    return false;
  }
  FILE* file = input.file.get();
  view.size = 0;  // a file of its own, also for the page's next run in the same engine
  view.base = 0;
  fill(file, view);
  print_header_dump(view.bytes, view.size);
  const WavHeader header = find_header(file, view);
  print_wav_summary(header);
  // A header that could not be read (a failing disk, a lost network drive) is
  // no refusal of its format: what was read is shown, then the read error.
  if (std::ferror(file)) return refuse(input, kReadErrorMessage, kShortRead);
  if (header.format != 1 || header.bits != 16 || header.channels != 1) {
    return refuse(input, "Csak 16 bites mono PCM (mode 1) wav formatum tamogatott",
                  kUnsupportedFormat);
  }
  input.rate = header.rate;
  input.data_offset = header.data_offset;
  input.left = uint64_t{sample_count(header)} * 2;
  // A file whose size is known says before a byte is written whether it
  // holds every sample its header announces.
  const bool held =
      regular_size < 0 || sample_bytes_held(header, uint64_t(regular_size)) >= input.left;
  if (!held || !header.found_data || !move_view(file, view, header.data_offset)) {
    return refuse(input, kReadErrorMessage, kShortRead);
  }
  view.size = size_t(std::min<uint64_t>(view.size, input.left));  // the samples alone
  input.in_view = view.size;
  fault_in(piece, sizeof piece);  // backed with memory in one call, not a page at a time
  return true;
}

bool read_wav(WavInput& input, std::span<const int16_t>& samples) {
  if (input.left == 0) {
    input.outcome = kConverted;
    return false;
  }
  const size_t size = size_t(std::min<uint64_t>(input.left, sizeof piece));
  if (!take_bytes(input, reinterpret_cast<unsigned char*>(piece), size)) {
    input.outcome = kShortRead;
    return false;
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < size / 2; ++i) {
      const auto bits = static_cast<uint16_t>(piece[i]);
      piece[i] = static_cast<int16_t>(bits >> 8 | bits << 8);
    }
  }
  input.left -= size;
  samples = {piece, size / 2};
  return true;
}
