// Each fast path's test of a sample blank is the blank set's own definition,
// for every byte value beside every other: a path left behind when the set
// changes, or one that differs on a single byte, fails here and not only in
// a benchmark.
#include "hang_blanks.h"

#include <gtest/gtest.h>

#include <ostream>

#include "parse_avx2.h"
#include "parse_avx512.h"
#include "text_swar.h"

namespace {

// A path's blank test over 64 bytes: a bit a byte, the first byte's lowest.
struct BlankMask {
  const char* name;
  bool (*available)();
  uint64_t (*blanks)(const char* bytes);
};
void PrintTo(const BlankMask& mask, std::ostream* out) {
  *out << mask.name;
}

// The careful loop's 8-byte test, 8 words at a time.
uint64_t swar_blanks(const char* bytes) {
  uint64_t mask = 0;
  for (int word = 0; word < 8; ++word) {
    const uint64_t high = swar::blank_bytes(swar::load_little_endian(bytes + 8 * word));
    for (int byte = 0; byte < 8; ++byte) {
      mask |= (high >> (8 * byte + 7) & 1) << (8 * word + byte);
    }
  }
  return mask;
}

const BlankMask kMasks[] = {
    {"SWAR", [] { return true; }, swar_blanks},
    {"AVX512", has_avx512_parser, blanks_avx512},
    {"AVX2", has_avx2_parser, blanks_avx2},
};

class SampleBlanks : public testing::TestWithParam<BlankMask> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << "this processor has no " << GetParam().name;
  }
};

// Every byte value alternating with every other, in either order, so that
// a carry or a borrow from a neighbour shows too.
TEST_P(SampleBlanks, AreTheDefinedSetForEveryByte) {
  int wrong = 0;
  for (int value = 0; value < 256 && wrong < 5; ++value) {
    for (int neighbour = 0; neighbour < 256 && wrong < 5; ++neighbour) {
      for (int first = 0; first < 2; ++first) {
        char bytes[64];
        uint64_t expected = 0;
        for (int i = 0; i < 64; ++i) {
          const auto byte = static_cast<unsigned char>((i + first) % 2 ? value : neighbour);
          bytes[i] = static_cast<char>(byte);
          expected |= uint64_t{is_sample_blank(byte)} << i;
        }
        const uint64_t got = GetParam().blanks(bytes);
        if (got != expected) {
          ++wrong;
          ADD_FAILURE() << "byte 0x" << std::hex << value << " beside 0x" << neighbour
                        << ": blanks 0x" << got << ", the set says 0x" << expected;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, SampleBlanks, testing::ValuesIn(kMasks),
                         [](const testing::TestParamInfo<BlankMask>& info) {
                           return info.param.name;
                         });

}  // namespace
