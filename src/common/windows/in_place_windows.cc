// Writing the target itself, on Windows, where a rename would change what
// the user set up (a link, a file with other names) or no file beside it can
// be made (a folder closed to new files): its old bytes wait in a scratch
// file until the new text is whole, and go back on a failure and on Ctrl-C,
// Ctrl-Break or a closed console. The file is emptied only once they are kept.
#include "in_place_windows.h"

#include <fcntl.h>
#include <io.h>

#include "output_target_windows.h"
#include "stop_signals_windows.h"

namespace {

bool rewind_file(HANDLE file) {
  const LARGE_INTEGER start = {};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
}

// Copies all of `from` over `to` from their first bytes.
bool copy_from_start(HANDLE from, HANDLE to) {
  static char buffer[1 << 16];
  if (!rewind_file(from) || !rewind_file(to)) return false;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(from, buffer, sizeof buffer, &got, nullptr)) return false;
    if (got == 0) return true;
    if (!WriteFile(to, buffer, got, &put, nullptr) || put != got) return false;
  }
}

// Opens the path itself for writing, as fopen does; a file that another
// program holds for a moment is waited for.
std::FILE* open_path(const std::string& path) {
  std::FILE* stream = nullptr;
  while_held(path, [&] {
    stream = std::fopen(path.c_str(), "wb");
    SetLastError(_doserrno);  // the system's error behind the C runtime's
    return stream != nullptr;
  });
  return stream;
}

// The file on disk at `path`, open to be read and written without emptying
// it; null where there is none or it cannot be read.
HANDLE open_disk_file(const std::string& path) {
  HANDLE file = INVALID_HANDLE_VALUE;
  while_held(path, [&] {
    file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
  });
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(file) == FILE_TYPE_DISK) return file;
  CloseHandle(file);
  return nullptr;
}

// Makes the file a link to nothing leads to, as fopen would, marked for
// deletion until its text is whole, so that a failure or a stop leaves
// nothing. An end made meanwhile by someone else is theirs, and not written.
std::FILE* make_target(const std::string& path) {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool made = false;
  // Made and marked under the stop lock, so that no Ctrl-C comes between.
  with_stop_signals_blocked([&] {
    file = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    made = file != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS &&
           delete_on_close(file, true);
  });
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (!made) {
    CloseHandle(file);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (!stream) _close(fd);
  return stream;
}

// True where `path` is a file on disk (not a device, not nothing).
bool is_disk_file(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool on_disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return on_disk;
}

// Keeps what `file` holds in a scratch file, then empties it for the new
// text, with the stop handler set to put the old bytes back.
bool keep_and_empty(HANDLE file, OutputFile& output) {
  output.old_bytes = open_scratch_file();
  if (!output.old_bytes || !copy_from_start(file, handle_of(output.old_bytes))) {
    if (output.old_bytes) std::fclose(output.old_bytes);
    output.old_bytes = nullptr;
    return false;
  }
  bool emptied = false;
  with_stop_signals_blocked([&] {
    put_back_on_stop(handle_of(output.old_bytes), file);
    emptied = rewind_file(file) && SetEndOfFile(file);
    if (!emptied) forget_on_stop();
  });
  return emptied;
}

}  // namespace

bool delete_on_close(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = remove;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool put_back(HANDLE kept, HANDLE file) {
  return rewind_file(file) && SetEndOfFile(file) && copy_from_start(kept, file);
}

bool open_in_place(OutputFile& output) {
  if (output.in_place_later) return true;
  if (output.way == OutputWay::in_place_new) {
    output.stream = make_target(output.path);
    return output.stream != nullptr;
  }
  const HANDLE file = open_disk_file(output.path);
  // A file on disk that may be written but not read: its old bytes could not go back.
  if (!file && is_disk_file(output.path)) return false;
  if (!file) {
    // A device: written as fopen does, nothing kept. A file gone meanwhile is not made.
    if (output.way != OutputWay::in_place_device) return false;
    output.stream = open_path(output.path);
    return output.stream != nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return false;
  }
  output.stream = _fdopen(fd, "wb");
  if (!output.stream) _close(fd);
  if (output.stream && keep_and_empty(file, output)) return true;
  if (output.stream) finish_in_place(output, false);
  return false;
}

bool finish_in_place(OutputFile& output, bool written) {
  written = std::fflush(output.stream) == 0 && !std::ferror(output.stream) && written;
  with_stop_signals_blocked([&] {
    if (!written && output.old_bytes) {
      output.old_bytes_lost = !put_back(handle_of(output.old_bytes), handle_of(output.stream));
    }
    // A file this run made stays only once whole; on a failure it goes with its handle.
    if (written && output.way == OutputWay::in_place_new) {
      written = delete_on_close(handle_of(output.stream), false);
    }
    forget_on_stop();
  });
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  if (output.old_bytes) std::fclose(output.old_bytes);
  output.old_bytes = nullptr;
  return written;
}
