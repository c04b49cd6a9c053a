// A Windows test helper that holds a file open as a virus scanner, an indexer
// or a sync client does: reading, sharing reads and writes but not deletion,
// so that the file cannot be replaced or removed meanwhile.
//   hold_file PATH MILLISECONDS   (-1: until the process is ended)
// Prints "held" once the file is open, and "released" once it is closed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH MILLISECONDS\n", argv[0]);
    return 2;
  }
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  const long wait = std::atol(argv[2]);
  Sleep(wait < 0 ? INFINITE : DWORD(wait));
  CloseHandle(file);
  std::puts("released");
  return 0;
}
