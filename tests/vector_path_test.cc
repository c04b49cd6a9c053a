// Each build takes the vector paths its cap allows, wherever the processor
// has them, for the formatter and for the parser alike: built once for each
// cap, with the path choices that cap's programs link. Run under qemu-user
// as a processor without AVX-512 (-cpu Haswell), the uncapped build must
// take AVX2.
#include "vector_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "format_avx2.h"
#include "format_avx512.h"
#include "hang_parser.h"
#include "parse_avx2.h"
#include "parse_avx512.h"
#include "parse_swar.h"
#include "sample_formatter.h"

namespace {

TEST(FormatPath, IsTheFastestThatTheCapAndTheProcessorAllow) {
  const VectorPath processor = processor_vector_path();
  if (kVectorCap >= VectorPath::kAvx512 && processor >= VectorPath::kAvx512) {
    EXPECT_EQ(fastest_path(), &format_groups_avx512);
  } else if (kVectorCap >= VectorPath::kAvx2 && processor >= VectorPath::kAvx2) {
    EXPECT_EQ(fastest_path(), &format_groups_avx2);
  } else {
    EXPECT_NE(fastest_path(), &format_groups_avx512);
    EXPECT_NE(fastest_path(), &format_groups_avx2);
    const std::vector<int16_t> loud(64, -32768);
    std::vector<char> text(loud.size() * kMaxSampleText + 1);
    char* end = text.data();
    EXPECT_EQ(fastest_path()(loud.data(), loud.size(), end), 0u) << "a vector path formatted some";
    EXPECT_EQ(end, text.data());
  }
}

TEST(ParsePath, IsTheFastestThatTheCapAndTheProcessorAllow) {
  const VectorPath processor = processor_vector_path();
  if (kVectorCap >= VectorPath::kAvx512 && processor >= VectorPath::kAvx512) {
    EXPECT_EQ(fastest_parse_path(), &take_groups_avx512);
  } else if (kVectorCap >= VectorPath::kAvx2 && processor >= VectorPath::kAvx2) {
    EXPECT_EQ(fastest_parse_path(), &take_groups_avx2);
  } else {
    EXPECT_EQ(fastest_parse_path(), &take_groups_swar);
  }
}

// The path each program takes, by name.
std::string format_path_name() {
  if (fastest_path() == &format_groups_avx512) return "avx512";
  return fastest_path() == &format_groups_avx2 ? "avx2" : "none";
}
std::string parse_path_name() {
  if (fastest_parse_path() == &take_groups_avx512) return "avx512";
  return fastest_parse_path() == &take_groups_avx2 ? "avx2" : "none";
}

// Where the processor is known (an emulated one), WAV2HANG_EXPECTED_PATH
// names the path both programs must take, whatever the processor claims.
TEST(VectorPaths, AreThoseExpectedOfAKnownProcessor) {
  const char* expected = std::getenv("WAV2HANG_EXPECTED_PATH");
  if (!expected) GTEST_SKIP() << "no WAV2HANG_EXPECTED_PATH: the processor is this machine's";
  EXPECT_EQ(format_path_name(), expected);
  EXPECT_EQ(parse_path_name(), expected);
}

}  // namespace
