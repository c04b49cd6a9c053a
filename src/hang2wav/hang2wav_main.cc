// hang2wav: turns one hang file back into a 16-bit mono PCM WAV file beside
// it, writing each piece's samples as soon as they are read.
#include "hang2wav.h"
#include "print.h"
#include "progress.h"
#include "window_hold.h"

int main(int argc, char** argv) {
  keep_going_when_readers_go();
  hold_window_when_started_alone();
  return run_hang2wav(argc, argv, terminal_progress());
}
