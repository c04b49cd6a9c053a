// What a stop (Ctrl-C, Ctrl-Break, a closed console) does to the output
// before the process ends, on Windows: puts back the old bytes of a file
// written in place. A temporary file needs nothing: it is marked for
// deletion until its rename.
#ifndef WAV2HANG_STOP_SIGNALS_WINDOWS_H_
#define WAV2HANG_STOP_SIGNALS_WINDOWS_H_

#include <windows.h>

// Sets the console's stop handler.
void handle_stop_signals();

// On a stop, puts what `kept` holds back into `file`, written in place.
// Call with stops held back.
void put_back_on_stop(HANDLE kept, HANDLE file);

// On a stop, touches no file. Call with stops held back.
void forget_on_stop();

// A stop ends the process from a thread of its own, at any point of the main
// one's: a rename and each write in place are done under this lock, which the
// handler takes first, so that none is cut by a stop and nothing is written
// over the old bytes put back.
extern SRWLOCK stop_lock;

// Runs `step` with stops held back.
template <typename Step>
void with_stop_signals_blocked(Step step) {
  AcquireSRWLockExclusive(&stop_lock);
  step();
  ReleaseSRWLockExclusive(&stop_lock);
}

#endif  // WAV2HANG_STOP_SIGNALS_WINDOWS_H_
