// Reads a hang file: the rate from its first line, then every sample, a
// megabyte of text at a time.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "hang2wav.h"
#include "hang_parser.h"
#include "input_file.h"
#include "memory_hints.h"
#include "print.h"
#include "run_end.h"

namespace {

constexpr size_t kPieceBytes = size_t{1} << 20;

// Sizes the sample storage for as many more samples as `text_bytes` more
// bytes of text can hold, or ends the run where the memory cannot be had.
void make_room(Samples& samples, size_t text_bytes) {
  const size_t wanted = samples.size() + text_bytes / 2 + 1;
  if (wanted > samples.max_size()) fail(kNoMemoryMessage, kNoMemory);
  try {
    if (wanted > samples.capacity()) samples.reserve(std::max(wanted, samples.capacity() * 2));
  } catch (const std::bad_alloc&) {
    fail(kNoMemoryMessage, kNoMemory);
  }
  samples.resize(wanted);
}

// Asks for address space for every sample a file of `file_size` bytes can
// hold (one digit and a separator each), so that the storage never moves:
// only the pages the samples fill are touched, in huge pages. Where it
// cannot be had, the storage grows as the samples arrive.
void reserve_for(Samples& samples, int64_t file_size) {
  if (file_size <= 0 || uint64_t(file_size) / 2 + 1 > samples.max_size()) return;
  try {
    samples.reserve(size_t(file_size / 2 + 1));
  } catch (const std::bad_alloc&) {
    return;
  }
  use_huge_pages(samples.data(), samples.capacity() * 2);
}

// Refuses the text, quoting the token at fault, whose rest, where a piece
// cut it off, `file` still holds.
[[noreturn]] void refuse(const std::string& path, HangText& state, std::FILE* file) {
  char after[kQuotedBytes + 1];
  if (state.token_open) continue_token(state, after, std::fread(after, 1, sizeof after, file));
  const std::string token = quoted_token(state);
  print(stderr, "Nem hang fajl: `%s`, %" PRIu64 ". sor, %" PRIu64 ". oszlop: %s%s%s%s\n",
        path.c_str(), state.error_line, state.error_column, state.error, token.empty() ? "" : ": `",
        token.c_str(), token.empty() ? "" : "`");
  std::exit(kUnsupportedFormat);
}

}  // namespace

bool read_hang(const std::string& path, Sound& sound) {
  int64_t regular_size;
  File file = open_input(path, regular_size);
  if (!file) return false;
  reserve_for(sound.samples, regular_size);
  // Static, so that no input can make it fail to be had.
  static char piece[kPieceBytes + kHangPadding];
  fault_in(piece, sizeof piece);
  HangText state;
  uint64_t base = 0;
  for (bool at_end = false; !at_end;) {
    const size_t size = std::fread(piece, 1, kPieceBytes, file.get());
    if (std::ferror(file.get())) fail(kReadErrorMessage, kShortRead);
    at_end = size < kPieceBytes;
    std::memset(piece + size, ' ', kHangPadding);
    size_t rate_line = 0;
    if (base == 0) {
      rate_line = parse_rate_line(piece, size, at_end, state, sound.rate);
      if (state.error) refuse(path, state, file.get());
    }
    Samples& samples = sound.samples;
    const size_t count = samples.size();
    make_room(samples, size);
    const size_t added =
        parse_samples(piece + rate_line, size - rate_line, base + rate_line, at_end, state,
                      samples.data() + count, kMaxWavSamples - count);
    samples.resize(count + added);
    if (state.error) refuse(path, state, file.get());
    base += size;
  }
  if (state.clipped > 0) {
    print(stderr, "%" PRIu64 " minta kivul esett a 16 bites tartomanyon, a szelere vagva\n",
          state.clipped);
  }
  return true;
}
