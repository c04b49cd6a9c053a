// Everything both programs print goes through here: a Windows console gets
// the text as characters, every other stream (a file, a pipe, a Linux
// terminal) the UTF-8 bytes themselves.
// The POSIX and the Windows side: posix/print_posix.cc, windows/print_windows.cc.
#ifndef WAV2HANG_PRINT_H_
#define WAV2HANG_PRINT_H_

#include <cstdio>

// mingw-w64's C++ printf takes C99's conversions (%zu), which GCC checks there
// only as gnu_printf.
#ifdef __MINGW32__
#define WAV2HANG_PRINTF gnu_printf
#else
#define WAV2HANG_PRINTF printf
#endif

// Prints as std::fprintf does; the text of one call goes out in one piece.
void print(std::FILE* stream, const char* format, ...)
    __attribute__((format(WAV2HANG_PRINTF, 2, 3)));

// Called first by each program: a reader of standard output that goes away
// (`| head`) then makes printing fail, so that the run still writes its
// file whole and ends with status 5, where POSIX's SIGPIPE would end it at
// once. On Windows a closed pipe already fails the write.
void keep_going_when_readers_go();

// True once standard output, a console, failed to take a write.
bool console_output_failed();

// True where `stream` is a terminal or a console a person watches, not a
// file or a pipe.
bool is_terminal(std::FILE* stream);

#endif  // WAV2HANG_PRINT_H_
