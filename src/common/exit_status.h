// The exit statuses of both programs: part of their interface.
#ifndef WAV2HANG_EXIT_STATUS_H_
#define WAV2HANG_EXIT_STATUS_H_

enum ExitStatus : int {
  kConverted = 0,
  kUsage = 1,              // not exactly one argument
  kCannotOpen = 2,         // the input cannot be opened
  kCannotWrite = 3,        // the output cannot be written
  kUnsupportedFormat = 4,  // not 16-bit mono PCM; not a hang file
  kCannotPrint = 5,        // standard output lost what was printed
  kShortRead = 6,          // fewer sample bytes than announced; a read error
  // 7, the samples needing more memory than could be had, is given no more:
  // both programs hold a piece at a time.
};

#endif  // WAV2HANG_EXIT_STATUS_H_
