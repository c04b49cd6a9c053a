// Writes the README's example: 100 samples of a 440 Hz tone at 8000 Hz.
//   make_example FILE
#include <cmath>
#include <fstream>
#include <numbers>

#include "wav_files.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::vector<int16_t> samples;
  for (int i = 0; i < 100; ++i) {
    samples.push_back(
        int16_t(std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * i / 8000))));
  }
  std::ofstream(argv[1], std::ios::binary) << wav_files::canonical(8000, samples);
  return 0;
}
