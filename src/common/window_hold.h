// A console window that Windows made for one run started from Explorer (a
// file dropped on the program, a double click, "Open with") closes as the
// run ends, before anyone reads it: there, and only there, the run waits for
// a key at its end. Started from a console, a script, a scheduler or with
// its input or output redirected, it never waits, so that nothing automated
// can hang on it.
// The POSIX and the Windows side: posix/window_hold_posix.cc, windows/window_hold_windows.cc.
#ifndef WAV2HANG_WINDOW_HOLD_H_
#define WAV2HANG_WINDOW_HOLD_H_

// What the wait is decided by.
struct WindowFacts {
  bool parent_is_explorer = false;      // the process that started this one is explorer.exe
  unsigned long console_processes = 0;  // processes attached to this one's console
  bool input_is_console = false;
  bool output_is_console = false;
};

// True where the console was made for this run alone, by Explorer, and the
// user sees it and can answer it.
inline bool window_needs_holding(const WindowFacts& facts) {
  return facts.parent_is_explorer && facts.console_processes == 1 && facts.input_is_console &&
         facts.output_is_console;
}

// What the run says before it waits.
inline constexpr char kHoldWindowMessage[] = "Nyomjon meg egy billentyut az ablak bezarasahoz.";

// Called first by each program: where window_needs_holding, the run waits
// for a key once it has said everything, whatever its status.
void hold_window_when_started_alone();

#endif  // WAV2HANG_WINDOW_HOLD_H_
