// How a run ends: with a one-line message and its status, or with the
// status that what it printed allows.
#ifndef WAV2HANG_RUN_END_H_
#define WAV2HANG_RUN_END_H_

#include "exit_status.h"

// The message both programs end a run with where the input cannot be read.
inline constexpr char kReadErrorMessage[] = "Hiba olvasaskor";

// The status of a run that has done its work: standard output must have
// taken all that was printed, or a script that reads it would take a lost
// summary or path as success.
ExitStatus status_after_printing();

#endif  // WAV2HANG_RUN_END_H_
