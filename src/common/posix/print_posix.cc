// Printing on POSIX systems: the bytes go to the stream as they are.
#include "print.h"

#include <unistd.h>

#include <csignal>
#include <cstdarg>

void print(std::FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stream, format, arguments);
  va_end(arguments);
}

bool console_output_failed() {
  return false;
}

bool is_terminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

void keep_going_when_readers_go() {
  std::signal(SIGPIPE, SIG_IGN);
}
