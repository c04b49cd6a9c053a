// Writing the target itself, on POSIX systems, where no file beside it can
// take the text (a file with other hard links, a folder closed to new files,
// a name too long for a temporary name): its old bytes wait in a scratch
// file, which a gigabyte hang file needs, until the new text is whole.
#include "in_place_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "link_target_posix.h"
#include "stop_signals_posix.h"

namespace {

// Copies all of `from` over `to` from their first bytes, as a handler may.
bool copy_from_start(int from, int to) {
  static char buffer[1 << 16];
  if (lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0) return false;
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// Keeps what the regular file `fd` holds in a scratch file. False where it cannot be kept.
bool keep_old_bytes(int fd, OutputFile& output) {
  output.old_bytes = open_scratch_file();
  if (output.old_bytes && copy_from_start(fd, fileno(output.old_bytes))) return true;
  if (output.old_bytes) std::fclose(output.old_bytes);
  output.old_bytes = nullptr;
  return false;
}

// Opens the target for writing as fopen's "wb" does, but keeping a regular
// file's bytes until they are kept elsewhere: -1 where it cannot be written.
int open_target(OutputFile& output, struct stat& old) {
  const char* target = output.target.c_str();
  const bool existed = stat(target, &old) == 0;
  if (existed && S_ISREG(old.st_mode)) {
    const int fd = open(target, O_RDWR | O_CLOEXEC);
    // A file we may write but not read: written as before, with nothing to put back.
    if (fd >= 0 || errno != EACCES) return fd;
  }
  output.created = !existed;
  return open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Undoes a failed write in place: the old bytes back, or the file this run made removed.
void undo_in_place(const OutputFile& output) {
  if (output.old_bytes) {
    put_back(fileno(output.old_bytes), fileno(output.stream));
  } else if (output.created) {
    unlink(output.target.c_str());
  }
}

}  // namespace

bool put_back(int kept, int file) {
  return ftruncate(file, 0) == 0 && copy_from_start(kept, file);
}

bool open_in_place(OutputFile& output) {
  output.beside = false;
  output.writing = output.target;
  if (output.in_place_later) return true;
  struct stat old;
  const int fd = open_target(output, old);
  if (fd < 0) return false;
  // Made through a link that led nowhere: the file removed on failure is the one made.
  if (output.created) {
    const std::string made = path_of_descriptor(fd, output.target);
    if (!made.empty()) output.writing = output.target = made;
  }
  output.stream = fdopen(fd, "wb");
  if (!output.stream) {
    close(fd);
    return false;
  }
  const bool keep = S_ISREG(old.st_mode) && !output.created;
  bool opened = !keep || keep_old_bytes(fd, output);
  with_stop_signals_blocked([&] {
    if (output.old_bytes) {
      put_back_on_stop(fileno(output.old_bytes), fd);
      opened = ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    } else if (output.created) {
      remove_on_stop(output.target.c_str());
    }
  });
  if (!opened) finish_output(output, false);
  return opened;
}

bool finish_in_place(OutputFile& output, bool written) {
  written = std::fflush(output.stream) == 0 && !std::ferror(output.stream) && written;
  if (!written) undo_in_place(output);
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  if (output.old_bytes) std::fclose(output.old_bytes);
  output.old_bytes = nullptr;
  return written;
}
