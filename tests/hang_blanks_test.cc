// Each fast path's test of a sample blank is the blank set's own definition,
// for every byte value beside every other: a path left behind when the set
// changes, or one that differs on a single byte, fails here and not only in
// a benchmark.
#include "hang_blanks.h"

#include <gtest/gtest.h>

#include "parse_paths.h"

namespace {

class SampleBlanks : public testing::TestWithParam<ParsePath> {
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

INSTANTIATE_TEST_SUITE_P(Paths, SampleBlanks, testing::ValuesIn(kParsePaths),
                         [](const testing::TestParamInfo<ParsePath>& info) {
                           return info.param.name;
                         });

}  // namespace
