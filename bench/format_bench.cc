// The writer's inner loop alone: formatting a block of samples into memory,
// for loud noise (every table entry, 6-7 bytes each) and quiet sound (a few
// entries, short numbers).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "wav2hang.h"

namespace {

constexpr size_t kSamples = 1 << 16;

void format_block(benchmark::State& state, const std::vector<int16_t>& samples) {
  std::vector<char> text(samples.size() * kMaxSampleText + 1);
  for (auto _ : state) {
    char* end = format_samples(samples.data(), samples.size(), text.data());
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * samples.size()));
}

void BM_FormatNoise(benchmark::State& state) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> full_scale(-32768, 32767);
  std::vector<int16_t> samples(kSamples);
  for (int16_t& sample : samples) sample = int16_t(full_scale(random));
  format_block(state, samples);
}

void BM_FormatQuietSine(benchmark::State& state) {
  std::vector<int16_t> samples(kSamples);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(std::lround(90 * std::sin(i * 0.0627)));
  format_block(state, samples);
}

BENCHMARK(BM_FormatNoise);
BENCHMARK(BM_FormatQuietSine);

}  // namespace

BENCHMARK_MAIN();
