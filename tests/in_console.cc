// A Windows test helper that runs a program in its own console, as a shell
// would, and says what that console then holds:
//   in_console SCREEN_FILE PROGRAM [ARGUMENTS...]
// Prints the console's output code page before and the program's status and
// the code page after, and writes the console's lines, as its cells hold
// them, to SCREEN_FILE in UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), length, nullptr,
                      nullptr);
  return bytes;
}

// Every line of the console up to the cursor's, without trailing blanks.
std::string console_lines() {
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return "no console\n";
  std::string lines;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring cells(size_t(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, cells.data(), DWORD(cells.size()), {0, row}, &read);
    cells.resize(read);
    cells.erase(cells.find_last_not_of(L' ') + 1);
    lines += utf8(cells) + "\n";
  }
  return lines;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count < 3) {
    std::fputs("usage: in_console SCREEN_FILE PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  std::wstring command;
  for (int i = 2; i < count; ++i)
    command += (i > 2 ? L" \"" : L"\"") + std::wstring(words[i]) + L"\"";
  std::printf("code page %u\n", GetConsoleOutputCP());
  std::fflush(stdout);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start: error %lu\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  std::printf("\nstatus %lu, code page %u\n", status, GetConsoleOutputCP());
  std::fflush(stdout);
  const std::string lines = console_lines();
  if (FILE* screen = _wfopen(words[1], L"wb")) {
    std::fwrite(lines.data(), 1, lines.size(), screen);
    std::fclose(screen);
  }
  return 0;
}
