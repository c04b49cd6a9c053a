// Windows: who started the run, and whose console it has, from the system.
#include "window_hold.h"

#include <windows.h>
// After windows.h, which it needs.
#include <conio.h>
#include <tlhelp32.h>
#include <wchar.h>

#include <cstdio>
#include <cstdlib>

#include "print.h"

namespace {

// Finds the process `id` in the snapshot; false where it has gone.
bool process_name(HANDLE snapshot, DWORD id, PROCESSENTRY32W& entry) {
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == id) return true;
  }
  return false;
}

bool started_by_explorer() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W self, parent;
  const bool found = process_name(snapshot, GetCurrentProcessId(), self) &&
                     process_name(snapshot, self.th32ParentProcessID, parent) &&
                     _wcsicmp(parent.szExeFile, L"explorer.exe") == 0;
  CloseHandle(snapshot);
  return found;
}

bool is_console(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

void wait_for_a_key() {
  // Every file the run opened is let go first, the input above all, so that
  // the user may move or delete it while the window waits.
  _fcloseall();
  print(stderr, "\n%s", kHoldWindowMessage);
  // A key pressed while the run went on is no answer to the question.
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  _getch();
}

}  // namespace

void hold_window_when_started_alone() {
  WindowFacts facts;
  DWORD processes[2];
  facts.console_processes = GetConsoleProcessList(processes, 2);
  facts.input_is_console = is_console(STD_INPUT_HANDLE);
  facts.output_is_console = is_console(STD_OUTPUT_HANDLE);
  // The process list is read only where the rest already holds.
  facts.parent_is_explorer = facts.console_processes == 1 && started_by_explorer();
  if (window_needs_holding(facts)) std::atexit(wait_for_a_key);
}
