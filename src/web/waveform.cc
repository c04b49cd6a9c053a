// The waveform's columns, a sample at a time into the last one.
#include "waveform.h"

#include <algorithm>

namespace {

// Each two columns become one, twice as wide.
void halve(Waveform& wave) {
  for (size_t i = 0; i < kColumns / 2; ++i) {
    wave.low[i] = std::min(wave.low[2 * i], wave.low[2 * i + 1]);
    wave.high[i] = std::max(wave.high[2 * i], wave.high[2 * i + 1]);
  }
  wave.columns = kColumns / 2;
  wave.span *= 2;
}

}  // namespace

void clear_waveform(Waveform& wave) {
  wave.columns = 0;
  wave.span = 1;
  wave.in_last = 0;
  wave.samples = 0;
}

void add_to_waveform(Waveform& wave, std::span<const int16_t> samples) {
  for (size_t i = 0; i < samples.size();) {
    if (wave.columns == 0 || wave.in_last == wave.span) {
      if (wave.columns == kColumns) halve(wave);
      wave.low[wave.columns] = INT16_MAX;
      wave.high[wave.columns] = INT16_MIN;
      ++wave.columns;
      wave.in_last = 0;
    }
    // As many samples as the last column still takes, in one go.
    const size_t take = size_t(std::min<uint64_t>(wave.span - wave.in_last, samples.size() - i));
    const auto [low, high] = std::minmax_element(samples.begin() + i, samples.begin() + i + take);
    int16_t& column_low = wave.low[wave.columns - 1];
    int16_t& column_high = wave.high[wave.columns - 1];
    column_low = std::min(column_low, *low);
    column_high = std::max(column_high, *high);
    wave.in_last += take;
    i += take;
  }
  wave.samples += samples.size();
}
