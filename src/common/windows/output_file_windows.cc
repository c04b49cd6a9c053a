// Writing beside, then renaming, on Windows. The temporary file is marked for
// deletion from the moment it is made, so that the system removes it however
// the process ends (Ctrl-C, a closed console, Task Manager); once complete,
// the mark is cleared and the file renamed over the path through its handle.
// A path written in place (a link, a file with other names, a folder closed
// to new files) keeps its old bytes in a scratch file, put back on a failure
// and on Ctrl-C, Ctrl-Break or a closed console. Names are UTF-8, the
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
#include "utf16.h"

namespace {

// True where a rename would change what the user set up: the path is a
// device, a folder, a link or one of several names of one file.
bool write_in_place(const std::string& path) {
  const HANDLE file = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;  // nothing there yet
  BY_HANDLE_FILE_INFORMATION info;
  const bool plain_file =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      info.nNumberOfLinks == 1;
  CloseHandle(file);
  return !plain_file;
}

// Whether an open of `path` for writing, as fopen's, is allowed: a read-only
// file, an access list that denies it, a folder are not. A file that another
// program holds open, unshared, is left to the wait at the end.
bool may_write(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return true;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

// Marks an open file to be deleted when its last handle closes, or clears the mark.
bool delete_on_close(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = remove;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Ctrl-C, Ctrl-Break and a closed console end the process from a thread of
// its own, at any point of the main one's. Between clearing the mark and the
// rename, that would leave the file behind, and a write in place would go on
// over the old bytes put back: the main thread renames and writes in place
// under this lock, which the handler takes first.
SRWLOCK finishing = SRWLOCK_INIT;
// What the handler puts back, set under the lock: the old bytes and the file written in place.
HANDLE kept_on_stop = nullptr;
HANDLE written_on_stop = nullptr;

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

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

// Puts the bytes that `kept` holds back into `file`, in place of what it holds.
bool put_back(HANDLE kept, HANDLE file) {
  return rewind_file(file) && SetEndOfFile(file) && copy_from_start(kept, file);
}

BOOL WINAPI undo_and_end(DWORD) {
  AcquireSRWLockExclusive(&finishing);
  // Put back, the lock stays held: the main thread writes nothing more.
  if (written_on_stop) {
    put_back(kept_on_stop, written_on_stop);
    return FALSE;
  }
  ReleaseSRWLockExclusive(&finishing);
  return FALSE;  // the next handler, the system's, ends the process
}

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
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    delete_on_close(file, true);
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

// True where `error` says that another program has the file at `path` open
// (a scanner, an indexer, a sync client, an editor): a sharing violation, or
// access denied to a file that is neither read-only nor a folder.
bool held_by_another(const std::string& path, DWORD error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

// Such programs hold a file for a moment: a replacement is tried again for
// about two seconds before the run gives up, as other tools that replace
// files on Windows do.
constexpr ULONGLONG kHeldWaitMs = 2000;
constexpr DWORD kHeldPauseMs = 20;

// Calls `attempt` until it succeeds, or fails for another reason than a
// program holding `path`, or the wait is over.
template <typename Attempt>
bool while_held(const std::string& path, Attempt attempt) {
  const ULONGLONG give_up = GetTickCount64() + kHeldWaitMs;
  for (;;) {
    if (attempt()) return true;
    if (!held_by_another(path, GetLastError()) || GetTickCount64() >= give_up) return false;
    Sleep(kHeldPauseMs);
  }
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
    AcquireSRWLockExclusive(&finishing);
    const bool moved =
        delete_on_close(file, false) &&
        SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size()));
    const DWORD error = GetLastError();
    if (!moved) delete_on_close(file, true);
    ReleaseSRWLockExclusive(&finishing);
    SetLastError(error);
    return moved;
  });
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
// text, with the Ctrl-C handler set to put the old bytes back.
bool keep_and_empty(HANDLE file, OutputFile& output) {
  output.old_bytes = open_scratch_file();
  if (!output.old_bytes || !copy_from_start(file, handle_of(output.old_bytes))) {
    if (output.old_bytes) std::fclose(output.old_bytes);
    output.old_bytes = nullptr;
    return false;
  }
  AcquireSRWLockExclusive(&finishing);
  kept_on_stop = handle_of(output.old_bytes);
  written_on_stop = file;
  const bool emptied = rewind_file(file) && SetEndOfFile(file);
  if (!emptied) kept_on_stop = written_on_stop = nullptr;
  ReleaseSRWLockExclusive(&finishing);
  return emptied;
}

// Ends a write in place: unless it is whole, the old bytes go back.
bool finish_in_place(OutputFile& output, bool written) {
  written = std::fflush(output.stream) == 0 && !std::ferror(output.stream) && written;
  AcquireSRWLockExclusive(&finishing);
  if (!written && output.old_bytes) {
    output.old_bytes_lost = !put_back(handle_of(output.old_bytes), handle_of(output.stream));
  }
  kept_on_stop = written_on_stop = nullptr;
  ReleaseSRWLockExclusive(&finishing);
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  if (!written && output.created) DeleteFileA(output.target.c_str());
  if (output.old_bytes) std::fclose(output.old_bytes);
  output.old_bytes = nullptr;
  return written;
}

}  // namespace

bool open_output(const std::string& path, OutputFile& output) {
  output.path = path;
  output.target = path;
  SetConsoleCtrlHandler(undo_and_end, TRUE);
  if (!may_write(path)) return false;
  if (!write_in_place(path)) {
    // What the old file is, read without opening its data, which another
    // program's hold cannot stop.
    const HANDLE old = CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    output.stream = create_beside(path, output.writing);
    if (output.stream && old != INVALID_HANDLE_VALUE &&
        !carry_over(old, path, handle_of(output.stream))) {
      std::fclose(output.stream);  // marked for deletion: gone with its handle
      output.stream = nullptr;
    }
    if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
    output.beside = output.stream != nullptr;
    if (output.stream) return true;
  }
  // A folder we cannot add to may still hold a writable hang file.
  return open_in_place(output);
}

bool open_in_place(OutputFile& output) {
  output.beside = false;
  output.writing = output.target;
  if (output.in_place_later) return true;
  const HANDLE file = open_disk_file(output.target);
  // A file on disk that may be written but not read: its old bytes could not go back.
  if (!file && is_disk_file(output.target)) return false;
  if (!file) {
    // A device, or none: written as fopen does, nothing kept.
    output.created = GetFileAttributesA(output.target.c_str()) == INVALID_FILE_ATTRIBUTES;
    output.stream = open_path(output.target);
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

bool write_output(OutputFile& output, const void* bytes, size_t size) {
  if (!output.old_bytes) return std::fwrite(bytes, 1, size, output.stream) == size;
  AcquireSRWLockExclusive(&finishing);
  const bool written = std::fwrite(bytes, 1, size, output.stream) == size;
  ReleaseSRWLockExclusive(&finishing);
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
  if (!output.stream) return false;
  if (!output.beside) return finish_in_place(output, written);
  written = written && std::fflush(output.stream) == 0 &&
            move_into_place(handle_of(output.stream), output.target);
  // A temporary file left unmoved goes with its handle, marked for deletion.
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  if (!written) DeleteFileA(output.writing.c_str());
  return written;
}
