// The writer's number formatting must agree with printf for every 16-bit value,
// whichever way the processor lets it run, and at every length.
#include "sample_formatter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "format_avx2.h"
#include "format_avx512.h"
#include "vector_path.h"

namespace {

// Every way to format, each as the program runs it: whole groups from a
// vector path, the rest from the table.
struct Path {
  const char* name;
  bool (*available)();
  FormatGroups format_groups;
};
void PrintTo(const Path& path, std::ostream* out) {
  *out << path.name;
}

const Path kPaths[] = {
    {"AVX512", [] { return processor_vector_path() >= VectorPath::kAvx512; }, format_groups_avx512},
    {"AVX2", [] { return processor_vector_path() >= VectorPath::kAvx2; }, format_groups_avx2},
    {"Table", [] { return true; }, [](const int16_t*, size_t, char*&) { return size_t{0}; }},
};

// The text of `samples` by `path`, in a buffer of exactly the room it asks for.
std::string formatted(const Path& path, const std::vector<int16_t>& samples) {
  std::vector<char> out(samples.size() * kMaxSampleText + 1);
  char* end = format_samples_with(path.format_groups, samples.data(), samples.size(), out.data());
  return std::string(out.data(), end);
}

// What printf writes for `samples`, each with its space.
std::string printed(const std::vector<int16_t>& samples) {
  std::string text;
  char number[16];
  for (int16_t sample : samples) {
    std::snprintf(number, sizeof number, "%d ", sample);
    text += number;
  }
  return text;
}

std::vector<int16_t> every_value() {
  std::vector<int16_t> samples;
  for (int value = -32768; value <= 32767; ++value) samples.push_back(int16_t(value));
  return samples;
}

class FormatSamples : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << "this processor has no " << GetParam().name;
  }
};

TEST_P(FormatSamples, EveryValueMatchesPrintf) {
  const std::vector<int16_t> samples = every_value();
  EXPECT_EQ(formatted(GetParam(), samples), printed(samples));
}

// Every value again, each beside a loud one, so that no block is quiet and
// the vector path's own code formats the short numbers too (AVX2 leaves quiet
// blocks to the table); once from an even and once from an odd lane.
TEST_P(FormatSamples, EveryValueAmongLoudOnesMatchesPrintf) {
  for (size_t offset : {0, 1}) {
    std::vector<int16_t> samples(offset, 32767);
    for (int value = -32768; value <= 32767; ++value) {
      samples.push_back(int16_t(value));
      samples.push_back(value % 2 == 0 ? -32768 : 32767);
    }
    EXPECT_EQ(formatted(GetParam(), samples), printed(samples)) << "from lane " << offset;
  }
}

// The vector paths take whole groups (32 or 16) and leave the rest to the
// table: every length across a few groups, of the longest and the shortest
// numbers, of noise and of quiet sound, must give printf's text and stay
// inside the buffer. Short numbers follow one loud sample, as AVX2 takes
// blocks of quiet samples from the table.
TEST_P(FormatSamples, EveryLengthMatchesPrintf) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> full_scale(-32768, 32767), quiet(-999, 999);
  for (const auto& [name, sample] : std::vector<std::pair<const char*, std::function<int(size_t)>>>{
           {"longest", [](size_t) { return -32768; }},
           {"shortest after a loud one", [](size_t i) { return i == 0 ? 1000 : 0; }},
           {"noise", [&](size_t) { return full_scale(random); }},
           {"quiet", [&](size_t) { return quiet(random); }}}) {
    for (size_t count = 0; count <= 130; ++count) {
      std::vector<int16_t> samples(count);
      for (size_t i = 0; i < count; ++i) samples[i] = int16_t(sample(i));
      EXPECT_EQ(formatted(GetParam(), samples), printed(samples))
          << name << ", " << count << " samples";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FormatSamples, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& info) { return info.param.name; });

// What the program runs: the path its processor and build allow.
TEST(FormatSamplesAsTheProgramDoes, EveryValueMatchesPrintf) {
  const std::vector<int16_t> samples = every_value();
  std::vector<char> out(samples.size() * kMaxSampleText + 1);
  const std::string program(out.data(), format_samples(samples.data(), samples.size(), out.data()));
  EXPECT_EQ(program, printed(samples));
}

}  // namespace
