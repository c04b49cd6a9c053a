// Printing on Windows. The programs' text is UTF-8 (see the manifest), which
// a console would decode with its own code page (437, 852, ...) and garble:
// a console gets the text as UTF-16 through WriteConsoleW, and its code page
// is left as the user set it. Files and pipes get the UTF-8 bytes through the
// C runtime, as they always have.
#include "print.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <string>

#include "utf16.h"

namespace {

bool stdout_console_failed = false;

// The console that `stream` writes to, or null where it goes elsewhere.
HANDLE console_of(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// `text` as UTF-16, each line break as CR LF, as a text-mode stream writes it.
std::wstring console_text(const std::string& text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return utf16_from_utf8(lines);
}

// Writes `text` whole; older consoles take at most 64 KiB in one call.
bool write_console(HANDLE console, const std::wstring& text) {
  for (size_t done = 0; done < text.size();) {
    DWORD written = 0;
    const DWORD count = DWORD(std::min<size_t>(text.size() - done, 16 * 1024));
    if (!WriteConsoleW(console, text.data() + done, count, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool is_terminal(std::FILE* stream) {
  return console_of(stream) != nullptr;
}

void print(std::FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const HANDLE console = console_of(stream);
  if (!console) {
    std::vfprintf(stream, format, arguments);
    va_end(arguments);
    return;
  }
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  std::string text(size_t(length > 0 ? length : 0), '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  va_end(arguments);
  // Whatever the C runtime still holds for this stream goes out first.
  std::fflush(stream);
  if (!write_console(console, console_text(text)) && stream == stdout) stdout_console_failed = true;
}

bool console_output_failed() {
  return stdout_console_failed;
}

void keep_going_when_readers_go() {}
