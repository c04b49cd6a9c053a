// What a stopping signal (every one that ends a process by default and may
// be caught, but those of a fault in the program itself) does to the output
// before the process ends by it: removes a file of this run's, or puts back
// the old bytes of a file written in place.
#ifndef WAV2HANG_STOP_SIGNALS_POSIX_H_
#define WAV2HANG_STOP_SIGNALS_POSIX_H_

#include <csignal>

#include "made_file_posix.h"

// Sets the stopping signals' handler, but where a signal was ignored at the
// start, as nohup and background jobs expect.
void handle_stop_signals();

// On a stop, removes the file this run made, where it still is; its name
// must outlive the setting. Call with the stopping signals blocked, from
// before the file is made, so that none can come between.
void remove_on_stop(const MadeFile& made);

// On a stop, puts what `kept` holds back into `file`, written in place.
void put_back_on_stop(int kept, int file);

// On a stop, touches no file.
void forget_on_stop();

sigset_t stop_signals();

// Runs `step` with the stopping signals held back, so that none falls
// between a file's opening, naming or closing and what a stop does to it.
template <typename Step>
void with_stop_signals_blocked(Step step) {
  const sigset_t signals = stop_signals();
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &signals, &saved);
  step();
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

#endif  // WAV2HANG_STOP_SIGNALS_POSIX_H_
