// The hang reader's inner loop alone: parsing a piece of text (kPieceBytes) as
// wav2hang writes it, for loud noise (6-7 bytes a sample) and a quiet sine
// (2-4 bytes), for one sample a line as editors write it, and for a text of
// mostly blanks (long runs of spaces and line breaks); with each path this
// processor has (AVX-512, AVX2; a path it lacks is skipped), with SWAR, as
// arm64 and the others run it, and with the careful loop alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hang2wav.h"
#include "hang_parser.h"
#include "parse_paths.h"

namespace {

// About a piece of samples from `sample`, each followed by `separator`.
template <typename Make>
std::string text_of(Make sample, const char* separator) {
  std::string text;
  for (size_t i = 0; text.size() < kPieceBytes - 16; ++i) {
    text += std::to_string(sample(i)) + separator;
  }
  return text + std::string(kHangPadding, ' ');
}

void parse_piece(benchmark::State& state, const std::string& text, const ParsePath& path) {
  if (!path.available()) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  const TakeGroups groups = path.groups;
  const size_t size = text.size() - kHangPadding;
  std::vector<int16_t> out(size / 2 + 1);
  size_t count = 0;
  for (auto _ : state) {
    ParseState place;
    count = parse_samples(groups, text.data(), size, 0, true, place, out.data(), kMaxWavSamples);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * count));
  state.SetBytesProcessed(int64_t(state.iterations() * size));
}

int noise(size_t) {
  static std::mt19937 random(1);
  return std::uniform_int_distribution<int>(-32768, 32767)(random);
}

int quiet_sine(size_t i) {
  return int(std::lround(90 * std::sin(double(i) * 0.0627)));
}

void BM_ParseNoise(benchmark::State& state, const ParsePath& path) {
  parse_piece(state, text_of(noise, " "), path);
}
void BM_ParseQuietSine(benchmark::State& state, const ParsePath& path) {
  parse_piece(state, text_of(quiet_sine, " "), path);
}
void BM_ParseOneALineCrLf(benchmark::State& state, const ParsePath& path) {
  parse_piece(state, text_of(noise, "\r\n"), path);
}
void BM_ParseMostlyBlanks(benchmark::State& state, const ParsePath& path) {
  const std::string blanks = std::string(500, ' ') + "\r\n" + std::string(500, ' ');
  parse_piece(state, text_of(noise, blanks.c_str()), path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, void (*)(benchmark::State&, const ParsePath&)> texts[] = {
      {"BM_ParseNoise", BM_ParseNoise},
      {"BM_ParseQuietSine", BM_ParseQuietSine},
      {"BM_ParseOneALineCrLf", BM_ParseOneALineCrLf},
      {"BM_ParseMostlyBlanks", BM_ParseMostlyBlanks}};
  for (const auto& [name, parse] : texts) {
    for (const ParsePath& path : kParsePaths) {
      const std::string full = std::string(name) + "/" + path.name;
      benchmark::RegisterBenchmark(full.c_str(), parse, path);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
