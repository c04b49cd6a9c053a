// Where an output path leads and whether it may be written, on Windows: the
// system's own open decides, as it would for fopen.
#include "output_target_windows.h"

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

}  // namespace

bool open_target(const std::string& path, OutputTarget& target) {
  target.path = path;
  if (!may_write(path)) return false;
  target.in_place = write_in_place(path);
  if (target.in_place) return true;
  // What the old file is, read without opening its data, which another
  // program's hold cannot stop.
  const HANDLE old = CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  target.old = old == INVALID_HANDLE_VALUE ? nullptr : old;
  return true;
}

void close_target(OutputTarget& target) {
  if (target.old) CloseHandle(target.old);
  target.old = nullptr;
}

bool held_by_another(const std::string& path, DWORD error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}
