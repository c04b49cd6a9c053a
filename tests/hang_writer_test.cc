// The writer's number table must agree with printf for every 16-bit value.
#include <gtest/gtest.h>

#include <cstdio>

#include "wav2hang.h"

namespace {

TEST(FormatSamples, EveryValueMatchesPrintf) {
  std::vector<int16_t> samples;
  std::string expected;
  char text[16];
  for (int value = -32768; value <= 32767; ++value) {
    samples.push_back(int16_t(value));
    std::snprintf(text, sizeof text, "%d ", value);
    expected += text;
  }
  std::string out(samples.size() * kMaxSampleText + 1, '\0');
  char* end = format_samples(samples.data(), samples.size(), out.data());
  out.resize(size_t(end - out.data()));
  EXPECT_EQ(out, expected);
}

}  // namespace
