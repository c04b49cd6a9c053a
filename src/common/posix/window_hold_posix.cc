// No system here makes a window for a run that closes as it ends.
#include "window_hold.h"

void hold_window_when_started_alone() {}
