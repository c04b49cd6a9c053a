// What both systems' output files share.
#include "output_file.h"

#include "print.h"

void say_unwritable(const std::string& path) {
  std::fflush(stdout);
  print(stderr, "nem irhato: `%s`\n", path.c_str());
}
