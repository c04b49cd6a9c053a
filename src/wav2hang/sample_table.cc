// The text of every 16-bit sample from a table: the formatter that runs on any
// processor, and that takes what the vector paths leave.
#include "sample_table.h"

#include <bit>
#include <cstring>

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
