// Where an output path leads and whether it may be written, on Windows: the
// system's own open decides, as it would for fopen.
#include "output_target_windows.h"

#include "output_file.h"
#include "utf16.h"

namespace {

// True where something is at the end of `path`'s links.
bool leads_somewhere(const std::string& path) {
  const HANDLE file =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// True where a temporary name beside `path` fits a folder: 255 characters a name.
bool temporary_names_fit(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return utf16_from_utf8(temporary_name(name, 0)).size() <= 255;
}

// What the path itself names (a link, not where it leads): a device, a
// folder, a link, a file and how many names it has, or nothing yet.
void look_at(const std::string& path, TargetFacts& facts) {
  const HANDLE file = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  facts.folder_held = true;  // the temporary file goes beside the path
  facts.names_fit = temporary_names_fit(path);
  facts.unnamed_failed = true;               // every file has a name here
  facts.readable = true;                     // tried when the file is opened in place
  if (file == INVALID_HANDLE_VALUE) return;  // nothing there yet
  BY_HANDLE_FILE_INFORMATION info;
  const bool on_disk =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  facts.linked = on_disk && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // A link to nothing leads nowhere yet: its end is made where it leads.
  facts.exists = !facts.linked || leads_somewhere(path);
  facts.regular = on_disk && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  facts.links = on_disk ? unsigned(info.nNumberOfLinks) : 1;
  facts.folder_held = !facts.linked;  // a rename would replace the link itself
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

bool open_target(const std::string& path, OutputTarget& target, TargetFacts& facts) {
  target.path = path;
  facts = {};
  if (!may_write(path)) return false;
  look_at(path, facts);
  if (!facts.exists || facts.linked) return true;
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
