// hang2wav: turns one hang file back into a 16-bit mono PCM WAV file beside it.
#include <cstdio>
#include <string>

#include "hang2wav.h"
#include "hang_summary.h"
#include "print.h"
#include "run_end.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    print(stderr, "Hasznalat: %s [input.hang]\n", argc > 0 ? argv[0] : "");
    return kUsage;
  }
  const std::string input_path = argv[1];
  Sound sound;
  if (!read_hang(input_path, sound)) return kCannotOpen;
  print_hang_summary(sound);
  const std::string output_path = input_path + ".wav";
  print(stdout, "%s\n", output_path.c_str());
  if (!write_wav(output_path, sound)) return kCannotWrite;
  return status_after_printing();
}
