// Writing beside, then renaming, on Windows. Names are UTF-8, the program's
// code page (see the manifest), so the ANSI functions take them as they are.
// A run stopped part way leaves at most its temporary file.
#include "output_file.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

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

// Creates a new file beside `path`, never opening one that exists.
std::FILE* create_beside(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporary_name(path, static_cast<unsigned long>(_getpid()), attempt);
    const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      if (std::FILE* stream = _fdopen(fd, "wb")) return stream;
      _close(fd);
      DeleteFileA(name.c_str());
      return nullptr;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

bool open_output(const std::string& path, OutputFile& output) {
  output.path = path;
  output.owned = !write_in_place(path);
  if (output.owned) {
    output.stream = create_beside(path, output.writing);
    if (output.stream) return true;
  }
  // A folder we cannot add to may still hold a writable hang file.
  output.writing = path;
  output.stream = std::fopen(path.c_str(), "wb");
  return output.stream != nullptr;
}

bool finish_output(OutputFile& output, bool written) {
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  if (written && output.writing != output.path) {
    written = MoveFileExA(output.writing.c_str(), output.path.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  if (!written && output.owned) DeleteFileA(output.writing.c_str());
  return written;
}
