// The recordings and texts that the benchmark times the programs on.
#ifndef WAV2HANG_INPUTS_H_
#define WAV2HANG_INPUTS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A whole recording of 44.1 kHz noise that other tools are timed on beside
// the programs: its WAV, its hang file where the Python recipe finds it
// (a440.wav.hang in `recipe_dir`), and sox's text of it, which sox reads back.
struct Recording {
  std::string name;  // "five minutes"
  std::string tag;   // names its files
  int seconds;
  int rounds;  // the hour runs once
  fs::path wav, recipe_dir, sox_text;

  static constexpr uint32_t kRate = 44100;
  size_t samples() const { return size_t(seconds) * kRate; }
};

struct Inputs {
  fs::path dir;
  // 128 MiB of samples (4 MiB quick) of full-scale noise and of a quiet
  // sine, with the hang files that the first program writes of them.
  size_t samples;
  fs::path noise_wav, sine_wav;
  fs::path tiny_wav;  // 800 samples
  // Ten minutes of 44.1 kHz noise (ten seconds quick), and its hang file
  // beside it (.hang), which the page converts beside the programs.
  fs::path page_wav;
  int page_seconds;
  fs::path folder;  // one-second recordings
  int folder_files;
  // Folders that hold `wav2hang`, for the README's recipe for many files:
  // the program, and cat under its name.
  fs::path recipe_wav2hang, recipe_cat;
  std::vector<Recording> recordings;
};

// Names every input in `dir`, writing none, so that the rows can be checked
// before any is written.
Inputs name_inputs(const fs::path& dir, bool quick);

// Writes every input, the hang files with `wav2hang`.
void write_inputs(const Inputs& inputs, const std::string& wav2hang);

#endif  // WAV2HANG_INPUTS_H_
