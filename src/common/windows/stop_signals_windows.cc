// The console's stop handler: it runs on a thread of its own, and takes the
// lock the main thread renames and writes in place under.
#include "stop_signals_windows.h"

#include "in_place_windows.h"

SRWLOCK stop_lock = SRWLOCK_INIT;

namespace {

// What the handler puts back, set under the lock: the old bytes and the file written in place.
HANDLE kept_on_stop = nullptr;
HANDLE written_on_stop = nullptr;

BOOL WINAPI undo_and_end(DWORD) {
  AcquireSRWLockExclusive(&stop_lock);
  // Put back, the lock stays held: the main thread writes nothing more.
  if (written_on_stop) {
    put_back(kept_on_stop, written_on_stop);
    return FALSE;
  }
  ReleaseSRWLockExclusive(&stop_lock);
  return FALSE;  // the next handler, the system's, ends the process
}

}  // namespace

void handle_stop_signals() {
  SetConsoleCtrlHandler(undo_and_end, TRUE);
}

void put_back_on_stop(HANDLE kept, HANDLE file) {
  kept_on_stop = kept;
  written_on_stop = file;
}

void forget_on_stop() {
  kept_on_stop = written_on_stop = nullptr;
}
