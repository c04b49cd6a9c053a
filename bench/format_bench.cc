// The writer's inner loop alone: formatting a block of samples into memory,
// for loud noise (every table entry, 6-7 bytes each) and quiet sound (a few
// entries, short numbers), with what the program uses on this processor and
// with each path alone: AVX-512, AVX2 (each with the table for the rest) and
// the portable table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "format_avx2.h"
#include "format_avx512.h"
#include "sample_formatter.h"
#include "sample_table.h"
#include "vector_path.h"

namespace {

constexpr size_t kSamples = 1 << 16;

using Formatter = char* (*)(const int16_t*, size_t, char*);

template <FormatGroups format_groups>
char* groups_then_table(const int16_t* samples, size_t count, char* out) {
  return format_samples_with(format_groups, samples, count, out);
}

void format_block(benchmark::State& state, const std::vector<int16_t>& samples, Formatter format) {
  const VectorPath processor = processor_vector_path();
  if ((format == groups_then_table<format_groups_avx512> && processor < VectorPath::kAvx512) ||
      (format == groups_then_table<format_groups_avx2> && processor < VectorPath::kAvx2)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  std::vector<char> text(samples.size() * kMaxSampleText + 1);
  for (auto _ : state) {
    char* end = format(samples.data(), samples.size(), text.data());
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * samples.size()));
}

void BM_FormatNoise(benchmark::State& state, Formatter format) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> full_scale(-32768, 32767);
  std::vector<int16_t> samples(kSamples);
  for (int16_t& sample : samples) sample = int16_t(full_scale(random));
  format_block(state, samples, format);
}

void BM_FormatQuietSine(benchmark::State& state, Formatter format) {
  std::vector<int16_t> samples(kSamples);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(std::lround(90 * std::sin(i * 0.0627)));
  format_block(state, samples, format);
}

BENCHMARK_CAPTURE(BM_FormatNoise, program, format_samples);
BENCHMARK_CAPTURE(BM_FormatNoise, avx512, groups_then_table<format_groups_avx512>);
BENCHMARK_CAPTURE(BM_FormatNoise, avx2, groups_then_table<format_groups_avx2>);
BENCHMARK_CAPTURE(BM_FormatNoise, portable, format_samples_portable);
BENCHMARK_CAPTURE(BM_FormatQuietSine, program, format_samples);
BENCHMARK_CAPTURE(BM_FormatQuietSine, avx512, groups_then_table<format_groups_avx512>);
BENCHMARK_CAPTURE(BM_FormatQuietSine, avx2, groups_then_table<format_groups_avx2>);
BENCHMARK_CAPTURE(BM_FormatQuietSine, portable, format_samples_portable);

}  // namespace

BENCHMARK_MAIN();
