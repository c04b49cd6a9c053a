// The writer's number formatting must agree with printf for every 16-bit value,
// whichever way the processor lets it run, and at every length.
#include "sample_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "format_avx512.h"

namespace {

using Formatter = char* (*)(const int16_t*, size_t, char*);

// The text of `samples` from `format`, in a buffer of exactly the room it asks for.
std::string formatted(Formatter format, const std::vector<int16_t>& samples) {
  std::vector<char> out(samples.size() * kMaxSampleText + 1);
  char* end = format(samples.data(), samples.size(), out.data());
  return std::string(out.data(), end);
}

TEST(FormatSamples, EveryValueMatchesPrintf) {
  std::vector<int16_t> samples;
  std::string expected;
  char text[16];
  for (int value = -32768; value <= 32767; ++value) {
    samples.push_back(int16_t(value));
    std::snprintf(text, sizeof text, "%d ", value);
    expected += text;
  }
  EXPECT_EQ(formatted(format_samples, samples), expected);
  EXPECT_EQ(formatted(format_samples_portable, samples), expected);
}

// The AVX-512 formatter takes groups of 32 and leaves the rest to the table:
// every length across a few groups, of the longest and the shortest numbers
// and of noise, must give the table's text and stay inside the buffer.
TEST(FormatSamples, EveryLengthMatchesTheTable) {
  if (!has_avx512_formatter()) GTEST_SKIP() << "this processor has no AVX-512 formatter";
  std::mt19937 random(7);
  std::uniform_int_distribution<int> full_scale(-32768, 32767);
  for (const auto& [name, sample] : std::vector<std::pair<const char*, std::function<int16_t()>>>{
           {"longest", [] { return int16_t(-32768); }},
           {"shortest", [] { return int16_t(0); }},
           {"noise", [&] { return int16_t(full_scale(random)); }}}) {
    for (size_t count = 0; count <= 130; ++count) {
      std::vector<int16_t> samples(count);
      for (int16_t& s : samples) s = sample();
      EXPECT_EQ(formatted(format_samples, samples), formatted(format_samples_portable, samples))
          << name << ", " << count << " samples";
    }
  }
}

}  // namespace
