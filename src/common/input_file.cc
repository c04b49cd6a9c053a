// Opening the input file, for both programs.
#include "input_file.h"

#include <sys/stat.h>

#include "print.h"

File open_input(const std::string& path, int64_t& regular_size) {
  File file(std::fopen(path.c_str(), "rb"));
  struct stat info;
  // On POSIX, fopen can open a folder for reading, so the status is checked too; returning null
  // closes any stream already opened.
  if (!file || fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    print(stderr, "nem letezik: `%s`\n", path.c_str());
    return nullptr;
  }
  regular_size = S_ISREG(info.st_mode) ? info.st_size : -1;
  return file;
}
