// A run waits for a key at its end only where Explorer made its console for
// it alone and the user can answer: every other way a run starts never
// waits, so that no script or scheduler can hang on it.
#include "window_hold.h"

#include <gtest/gtest.h>

namespace {

struct Start {
  const char* how;
  WindowFacts facts;
  bool waits;
};

const Start kStarts[] = {
    {"a file dropped on the program, or a double click", {true, 1, true, true}, true},
    {"cmd.exe or PowerShell, which share the console", {false, 2, true, true}, false},
    {"Explorer, but the console is shared", {true, 2, true, true}, false},
    {"start from a console: a console of its own, not Explorer's", {false, 1, true, true}, false},
    {"Explorer, standard input redirected", {true, 1, false, true}, false},
    {"Explorer, standard output redirected", {true, 1, true, false}, false},
    {"no console at all (a service, a detached task)", {true, 0, false, false}, false},
};

TEST(WindowHold, WaitsOnlyForARunExplorerStartedAlone) {
  for (const Start& start : kStarts) {
    EXPECT_EQ(window_needs_holding(start.facts), start.waits) << start.how;
  }
}

}  // namespace
