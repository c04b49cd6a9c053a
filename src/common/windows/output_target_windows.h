// Where an output path leads, whether it may be written there and how, on
// Windows, and the wait for a file that another program holds.
#ifndef WAV2HANG_OUTPUT_TARGET_WINDOWS_H_
#define WAV2HANG_OUTPUT_TARGET_WINDOWS_H_

#include <windows.h>

#include <string>

#include "output_way.h"

struct OutputTarget {
  std::string path;
  HANDLE old = nullptr;  // the old file, open to read its attributes and access list alone
};

// Decides as an open of `path` for writing, as fopen's, would: a read-only
// file, an access list that denies it, a folder are refused (false). A file
// that another program holds open, unshared, is left to the wait at the end.
// Says in `facts` what the path leads to: a link is written where it is, so
// the folder beside a link is not the target's (not held).
bool open_target(const std::string& path, OutputTarget& target, TargetFacts& facts);

// Lets go of what open_target holds.
void close_target(OutputTarget& target);

// Calls `attempt` until it succeeds, or fails for another reason than a
// program holding `path` (a scanner, an indexer, a sync client, an editor),
// or about two seconds have passed, as other tools that replace files on
// Windows wait for such a hold.
template <typename Attempt>
bool while_held(const std::string& path, Attempt attempt);

// True where `error` says that another program has the file at `path` open:
// a sharing violation, or access denied to a file that is neither read-only
// nor a folder.
bool held_by_another(const std::string& path, DWORD error);

constexpr ULONGLONG kHeldWaitMs = 2000;
constexpr DWORD kHeldPauseMs = 20;

template <typename Attempt>
bool while_held(const std::string& path, Attempt attempt) {
  const ULONGLONG give_up = GetTickCount64() + kHeldWaitMs;
  for (;;) {
    if (attempt()) return true;
    if (!held_by_another(path, GetLastError()) || GetTickCount64() >= give_up) return false;
    Sleep(kHeldPauseMs);
  }
}

#endif  // WAV2HANG_OUTPUT_TARGET_WINDOWS_H_
