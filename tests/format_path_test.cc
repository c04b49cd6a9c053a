// Each build takes the formatter its cap allows, wherever the processor has
// it: built once for each cap, with the path choice that cap's program links.
#include <gtest/gtest.h>

#include <vector>

#include "format_avx2.h"
#include "format_avx512.h"
#include "sample_formatter.h"

namespace {

#if WAV2HANG_MAX_VECTOR == 2
TEST(FormatPath, BuildCappedAtAvx512TakesAvx512) {
  if (!has_avx512_formatter()) GTEST_SKIP() << "this processor has no AVX-512";
  EXPECT_EQ(fastest_path(), &format_groups_avx512);
}
#elif WAV2HANG_MAX_VECTOR == 1
TEST(FormatPath, BuildCappedAtAvx2TakesAvx2) {
  if (!has_avx2_formatter()) GTEST_SKIP() << "this processor has no AVX2";
  EXPECT_EQ(fastest_path(), &format_groups_avx2);
}
#else
TEST(FormatPath, BuildWithNoVectorPathTakesTheTable) {
  EXPECT_NE(fastest_path(), &format_groups_avx512);
  EXPECT_NE(fastest_path(), &format_groups_avx2);
  const std::vector<int16_t> loud(64, -32768);
  std::vector<char> text(loud.size() * kMaxSampleText + 1);
  char* end = text.data();
  EXPECT_EQ(fastest_path()(loud.data(), loud.size(), end), 0u) << "a vector path formatted some";
  EXPECT_EQ(end, text.data());
}
#endif

}  // namespace
