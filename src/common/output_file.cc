// What both systems' output files share.
#include "output_file.h"

#include "print.h"

// Belongs after finish_output: until a failed put-back has set `old_bytes_lost`, the message would
// leave that loss out.
void say_unwritable(const OutputFile& output) {
  std::fflush(stdout);
  if (output.old_bytes_lost) {
    print(stderr, "nem irhato, es a regi tartalma sem allt vissza: `%s`\n", output.path.c_str());
  } else {
    print(stderr, "nem irhato: `%s`\n", output.path.c_str());
  }
}
