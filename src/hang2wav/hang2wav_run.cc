// The conversion a run of hang2wav makes, from its command line: what the
// program does, and the page in a browser does the same way.
#include <cstdio>
#include <string>

#include "hang2wav.h"
#include "hang_summary.h"
#include "print.h"
#include "run_end.h"

int run_hang2wav(int argc, char** argv, const RunWatch& watch) {
  if (argc != 2) {
    print(stderr, "Hasznalat: %s [input.hang]\n", argc > 0 ? argv[0] : "");
    return kUsage;
  }
  const std::string input_path = argv[1];
  HangInput input;
  if (!open_hang(input_path, input)) return input.outcome;
  const std::string output_path = input_path + ".wav";
  StagedOutput output;
  // Where the WAV cannot be written, the text is still read to its end: a
  // text at fault is said first.
  start_wav(output_path, output);
  watch.start(input.size);
  for (std::span<const int16_t> samples; read_hang(input, samples);) {
    write_wav(output, samples);
    watch.piece(samples, input.base);
  }
  watch.end();
  say_how_reading_ended(input);
  if (input.outcome != kConverted) {
    abandon_wav(output);
    return input.outcome;
  }
  print_hang_summary(input.rate, input.count);
  print(stdout, "%s\n", output_path.c_str());
  if (!finish_wav(output, input.rate, input.count)) {
    say_unwritable(output.output);
    return kCannotWrite;
  }
  return status_after_printing();
}
