// How a run ends, for both programs and both systems.
#include "run_end.h"

#include <cstdio>

#include "print.h"

ExitStatus status_after_printing() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && !console_output_failed())
    return kConverted;
  print(stderr, "Hiba kiiraskor\n");
  return kCannotPrint;
}
