// Writing beside, then renaming, on Windows. The temporary file is marked for
// deletion from the moment it is made, so that the system removes it however
// the process ends (Ctrl-C, a closed console, Task Manager); once complete,
// the mark is cleared and the file renamed over the path through its handle.
// A path written in place: in_place_windows.cc. Names are UTF-8, the
// program's code page (see the manifest), so the ANSI functions take them as
// they are.
#define _CRT_RAND_S  // rand_s, the system's randomness
#include "output_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "carry_over_windows.h"
#include "in_place_windows.h"
#include "output_target_windows.h"
#include "stop_signals_windows.h"
#include "utf16.h"

// What this side holds of an output: the temporary file's name.
struct OutputHold {
  std::string temporary;
};

namespace {

// A number no one can know beforehand, for a temporary name.
unsigned long long random_number() {
  unsigned int high = 0, low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0) return GetTickCount64() ^ GetCurrentProcessId();
  return static_cast<unsigned long long>(high) << 32 | low;
}

// Creates a new file beside `path`, never opening one that exists, marked for deletion.
std::FILE* create_beside(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporary_name(path, random_number());
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    bool marked = false;
    // Made and marked under the stop lock, so that no Ctrl-C comes between.
    with_stop_signals_blocked([&] {
      file = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      error = GetLastError();
      marked = file != INVALID_HANDLE_VALUE && delete_on_close(file, true);
    });
    if (file == INVALID_HANDLE_VALUE) {
      if (error == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    if (!marked) {
      CloseHandle(file);
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(file);  // which removes it
      return nullptr;
    }
    if (std::FILE* stream = _fdopen(fd, "wb")) return stream;
    _close(fd);
    return nullptr;
  }
  return nullptr;
}

// `path` as a full UTF-16 path, as a rename by handle needs it.
std::wstring full_wide_path(const std::string& path) {
  const std::wstring wide = utf16_from_utf8(path);
  if (wide.empty()) return {};
  const DWORD full_length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (full_length == 0) return {};
  std::wstring full(full_length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), full_length, full.data(), nullptr);
  if (written == 0 || written >= full_length) return {};
  full.resize(written);
  return full;
}

// Renames the open, complete file over `path`, replacing what is there; it
// keeps its mark for deletion when that cannot be done. Each try clears the
// mark and renames under the lock that the Ctrl-C handler waits for, and
// puts the mark back before a pause, so that Ctrl-C while waiting still
// removes the file.
bool move_into_place(HANDLE file, const std::string& path) {
  const std::wstring target = full_wide_path(path);
  if (target.empty()) return false;
  const size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = DWORD(name_bytes);
  std::copy(target.begin(), target.end(), rename->FileName);
  return while_held(path, [&] {
    bool moved = false;
    DWORD error = 0;
    with_stop_signals_blocked([&] {
      moved = delete_on_close(file, false) &&
              SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size()));
      error = GetLastError();
      if (!moved) delete_on_close(file, true);
    });
    SetLastError(error);
    return moved;
  });
}

// Opens the file that the text goes into, beside the target, with what the
// old file has that a rename would lose. False where there is none.
bool open_beside(OutputFile& output, const OutputTarget& target) {
  output.stream = create_beside(target.path, output.hold->temporary);
  if (output.stream && target.old &&
      !carry_over(target.old, target.path, handle_of(output.stream))) {
    std::fclose(output.stream);  // marked for deletion: gone with its handle
    output.stream = nullptr;
  }
  return output.stream != nullptr;
}

}  // namespace

bool open_output(const std::string& path, OutputFile& output) {
  output.path = path;
  output.hold = new OutputHold;
  handle_stop_signals();
  OutputTarget target;
  TargetFacts facts;
  if (!open_target(path, target, facts)) return finish_output(output, false);
  output.way = output_way(facts);
  if (output.way == OutputWay::beside_named && !open_beside(output, target)) {
    facts.beside_failed = true;
    output.way = output_way(facts);
  }
  close_target(target);
  if (output.way == OutputWay::beside_named) return true;
  if (output.way == OutputWay::refused) return finish_output(output, false);
  return open_in_place(output);
}

bool write_output(OutputFile& output, const void* bytes, size_t size) {
  if (!output.old_bytes) return std::fwrite(bytes, 1, size, output.stream) == size;
  bool written = false;
  with_stop_signals_blocked([&] { written = std::fwrite(bytes, 1, size, output.stream) == size; });
  return written;
}

// The C runtime's tmpfile() makes its file at the root of the drive, which
// only an administrator may: the user's temporary folder instead, deleted
// when closed ("D").
std::FILE* open_scratch_file() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"w2h", 0, name) == 0)
    return nullptr;
  std::FILE* file = _wfopen(name, L"w+bD");
  if (!file) DeleteFileW(name);
  return file;
}

bool finish_output(OutputFile& output, bool written) {
  if (!output.stream) {
    written = false;
  } else if (output.way != OutputWay::beside_named) {
    written = finish_in_place(output, written);
  } else {
    written = written && std::fflush(output.stream) == 0 &&
              move_into_place(handle_of(output.stream), output.path);
    // A temporary file left unmoved goes with its handle, marked for deletion.
    written = std::fclose(output.stream) == 0 && written;
    output.stream = nullptr;
  }
  delete output.hold;
  output.hold = nullptr;
  return written;
}
