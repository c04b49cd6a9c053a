// wav2hang: converts one 16-bit mono PCM WAV file into a hang file beside it,
// writing each piece of samples as soon as it is read.
#include "print.h"
#include "progress.h"
#include "wav2hang.h"
#include "window_hold.h"

int main(int argc, char** argv) {
  keep_going_when_readers_go();
  hold_window_when_started_alone();
  return run_wav2hang(argc, argv, terminal_progress());
}
