// hang2wav: turns one hang file back into a 16-bit mono PCM WAV file beside
// it, writing each piece's samples as soon as they are read.
#include <cstdio>
#include <string>

#include "hang2wav.h"
#include "hang_summary.h"
#include "print.h"
#include "progress.h"
#include "run_end.h"
#include "window_hold.h"

int main(int argc, char** argv) {
  keep_going_when_readers_go();
  hold_window_when_started_alone();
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
  Progress progress;
  start_progress(progress, input.size);
  for (std::span<const int16_t> samples; read_hang(input, samples);) {
    write_wav(output, samples);
    advance_progress(progress, input.base);
  }
  end_progress(progress);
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
