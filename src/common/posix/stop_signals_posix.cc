// The stopping signals' handler: it may only read what it acts on, so that
// is set and cleared with those signals blocked, and it calls only what a
// handler may (fstatat and unlinkat, and the reads and writes of put_back).
#include "stop_signals_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "in_place_posix.h"

namespace {

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP
// (which cannot be caught), SIGPIPE and SIGXFSZ (ignored: a write fails
// instead), and those a fault of the program raises (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGSYS, SIGTRAP), after which nothing it holds can be trusted.
std::vector<int> stopping_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                              SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
  return signals;
}

const std::vector<int> kStopSignals = stopping_signals();

// Set and read with the stopping signals blocked, or in their handler.
MadeFile removed;
std::atomic<int> kept_bytes{-1};
std::atomic<int> written_in_place{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void undo_and_stop(int signal) {
  remove_made(removed);
  if (written_in_place.load() >= 0) put_back(kept_bytes.load(), written_in_place.load());
  std::signal(signal, SIG_DFL);
  raise(signal);  // taken, by its default action, once the handler returns
}

}  // namespace

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : kStopSignals) sigaddset(&signals, signal);
  return signals;
}

void handle_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = undo_and_stop;
  action.sa_mask = stop_signals();
  for (int signal : kStopSignals) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
}

void remove_on_stop(const MadeFile& made) {
  forget_on_stop();
  removed = made;
}

void put_back_on_stop(int kept, int file) {
  forget_on_stop();
  kept_bytes = kept;
  written_in_place = file;
}

void forget_on_stop() {
  removed = MadeFile{};
  written_in_place = -1;
  kept_bytes = -1;
}
