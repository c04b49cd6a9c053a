// A Windows test helper, built as explorer.exe, that starts a program as
// Explorer does when a file is dropped on it: the program is the only one on
// its console. A key is pressed before the program runs (as by a user who is
// impatient while a long file converts), which must not end the program's
// wait at its end; while it waits, the input is deleted, as a user may do in
// Explorer; then a key ends the wait.
//   explorer REPORT INPUT PROGRAM
// Writes to REPORT: "waited W deleted D status S", W and D 1 or 0.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Puts one key press of `key` into the console's input, as typed.
bool press(wchar_t key) {
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.uChar.UnicodeChar = key;
  }
  DWORD written = 0;
  const bool pressed = WriteConsoleInputW(input, records, 2, &written) && written == 2;
  CloseHandle(input);
  return pressed;
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count != 4) {
    std::fputs("usage: explorer REPORT INPUT PROGRAM\n", stderr);
    return 2;
  }
  const std::wstring input = words[2];
  std::wstring command = L"\"" + std::wstring(words[3]) + L"\" \"" + input + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start: error %lu\n", GetLastError());
    return 2;
  }
  // The key the run must forget; then the console is the program's alone.
  press(L'x');
  FreeConsole();
  ResumeThread(process.hThread);
  // The run has ended once its output is there, or (a refused input) after
  // far longer than a small file takes; then it waits.
  const std::wstring output = input + L".hang";
  for (int tries = 0; tries < 150 && !exists(output); ++tries) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
  }
  const bool waited = WaitForSingleObject(process.hProcess, 3000) == WAIT_TIMEOUT;
  const bool deleted = DeleteFileW(input.c_str()) != 0;
  if (AttachConsole(process.dwProcessId)) press(L'y');
  WaitForSingleObject(process.hProcess, 30000);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  if (FILE* report = _wfopen(words[1], L"w")) {
    std::fprintf(report, "waited %d deleted %d status %lu\n", waited, deleted, status);
    std::fclose(report);
  }
  TerminateProcess(process.hProcess, 1);  // where no key ended it
  return 0;
}
