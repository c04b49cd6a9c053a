// wav2hang: converts one 16-bit mono PCM WAV file into a hang file beside it,
// writing each piece of samples as soon as it is read.
#include <cstdio>
#include <string>

#include "print.h"
#include "progress.h"
#include "run_end.h"
#include "wav2hang.h"
#include "window_hold.h"

int main(int argc, char** argv) {
  keep_going_when_readers_go();
  hold_window_when_started_alone();
  if (argc != 2) {
    print(stderr, "Hasznalat: %s [input.wav]\n", argc > 0 ? argv[0] : "");
    return kUsage;
  }
  const std::string input_path = argv[1];
  WavInput input;
  if (!open_wav(input_path, input)) return input.outcome;
  const std::string output_path = input_path + ".hang";
  HangOutput output;
  // Where the hang file cannot be written, the samples are still read to
  // their end: a recording cut short is said first.
  start_hang(output_path, input.rate, output);
  Progress progress;
  const uint64_t sample_bytes = input.left;
  start_progress(progress, sample_bytes);
  for (std::span<const int16_t> samples; read_wav(input, samples);) {
    write_hang(output, samples);
    advance_progress(progress, sample_bytes - input.left);
  }
  end_progress(progress);
  if (input.outcome != kConverted) {
    abandon_hang(output);
    print(stderr, "%s\n", kReadErrorMessage);
    return input.outcome;
  }
  print(stdout, "%s", output_path.c_str());
  if (!finish_hang(output)) {
    say_unwritable(output.staged.output);
    return kCannotWrite;
  }
  return status_after_printing();
}
