// Sample text from a table of every 16-bit value, or 32 samples at a time with
// AVX-512, or 16 at a time with AVX2, where the processor has them.
#include "sample_text.h"

#include <bit>
#include <cstring>

#include "format_avx2.h"
#include "format_avx512.h"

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

namespace {

// The vector paths, in the order tried. WAV2HANG_MAX_VECTOR, a build setting,
// caps the choice (2: AVX-512, 1: AVX2, 0: the table alone), so that one
// machine can test and time every path.
enum class Path { kTable, kAvx2, kAvx512 };

#ifndef WAV2HANG_MAX_VECTOR
#define WAV2HANG_MAX_VECTOR 2
#endif

Path fastest_path() {
  constexpr auto cap = Path(WAV2HANG_MAX_VECTOR);
  if (cap >= Path::kAvx512 && has_avx512_formatter()) return Path::kAvx512;
  if (cap >= Path::kAvx2 && has_avx2_formatter()) return Path::kAvx2;
  return Path::kTable;
}

}  // namespace

char* format_samples(const int16_t* samples, size_t count, char* out) {
  static const Path path = fastest_path();
  size_t done = 0;
  if (path == Path::kAvx512) done = format_groups_avx512(samples, count, out);
  if (path == Path::kAvx2) done = format_groups_avx2(samples, count, out);
  return format_samples_portable(samples + done, count - done, out);
}
