// The conversion a run of wav2hang makes, from its command line: what the
// program does, and the page in a browser does the same way.
#include <cstdio>
#include <string>

#include "print.h"
#include "run_end.h"
#include "wav2hang.h"

int run_wav2hang(int argc, char** argv, const RunWatch& watch) {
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
  const uint64_t sample_bytes = input.left;
  watch.start(sample_bytes);
  for (std::span<const int16_t> samples; read_wav(input, samples);) {
    write_hang(output, samples);
    watch.piece(samples, sample_bytes - input.left);
  }
  watch.end();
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
