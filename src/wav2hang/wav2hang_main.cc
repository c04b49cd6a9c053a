// wav2hang: converts one 16-bit mono PCM WAV file into a hang file beside it.
#include <cstdio>
#include <string>

#include "print.h"
#include "run_end.h"
#include "wav2hang.h"

int main(int argc, char** argv) {
  keep_going_when_readers_go();
  if (argc != 2) {
    print(stderr, "Hasznalat: %s [input.wav]\n", argc > 0 ? argv[0] : "");
    return kUsage;
  }
  const std::string input_path = argv[1];
  Sound sound;
  if (!read_wav(input_path, sound)) return kCannotOpen;
  const std::string output_path = input_path + ".hang";
  print(stdout, "%s", output_path.c_str());
  if (!write_hang(output_path, sound)) return kCannotWrite;
  return status_after_printing();
}
