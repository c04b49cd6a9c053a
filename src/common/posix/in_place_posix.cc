// Writing the target itself, on POSIX systems, where no file beside it can
// take the text (a file with other hard links or of another owner, a folder
// closed to new files, a name too long for a temporary name): its old bytes
// wait in a scratch file, which a gigabyte hang file needs, until the new
// text is whole. The file is emptied only once they are kept.
#include "in_place_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "output_target_posix.h"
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

// Keeps what `reader` holds in a scratch file. False where it cannot be kept.
bool keep_old_bytes(int reader, OutputFile& output) {
  output.old_bytes = open_scratch_file();
  if (output.old_bytes && copy_from_start(reader, fileno(output.old_bytes))) return true;
  if (output.old_bytes) std::fclose(output.old_bytes);
  output.old_bytes = nullptr;
  return false;
}

// Opens a target that was not opened at the start (a device, a pipe, a file
// that a link to nothing names, a new file without room for a temporary
// name) as fopen's "wb" would, but emptying nothing.
int open_late(OutputFile& output) {
  struct stat old;
  output.created = stat(output.target.c_str(), &old) != 0;
  const int fd = open(output.target.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  // Made through a link that led nowhere: the file removed on failure is the one made.
  if (fd >= 0 && output.created) {
    const std::string made = path_of_descriptor(fd, output.target);
    if (!made.empty()) output.writing = output.target = made;
  }
  return fd;
}

// Undoes a failed write in place: the old bytes back, or the file this run made removed.
void undo_in_place(OutputFile& output) {
  if (output.old_bytes) {
    output.old_bytes_lost = !put_back(fileno(output.old_bytes), fileno(output.stream));
  } else if (output.created) {
    unlink(output.target.c_str());
  }
}

// Empties the regular file `fd` for its new text, once its old bytes are kept
// and set to go back on a stop.
bool empty_for_new_text(int fd, OutputFile& output) {
  bool emptied = false;
  with_stop_signals_blocked([&] {
    if (output.old_bytes) {
      put_back_on_stop(fileno(output.old_bytes), fd);
    } else if (output.created) {
      remove_on_stop(AT_FDCWD, output.target.c_str());
    }
    emptied = ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
  });
  return emptied;
}

}  // namespace

bool put_back(int kept, int file) {
  return ftruncate(file, 0) == 0 && copy_from_start(kept, file);
}

int open_reader(int fd, const std::string& target) {
  // Through /proc the open is of that very file; without it, by its name, held to it.
  int reader = open(descriptor_path(fd).c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0 && errno == ENOENT) reader = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat read, written;
  if (reader >= 0 && fstat(reader, &read) == 0 && fstat(fd, &written) == 0 &&
      same_file(read, written)) {
    return reader;
  }
  if (reader >= 0) close(reader);
  return -1;
}

bool open_in_place(OutputFile& output) {
  output.beside = false;
  output.writing = output.target;
  if (output.in_place_later) return true;
  const int fd = output.target_fd >= 0 ? output.target_fd : open_late(output);
  output.target_fd = -1;  // the stream holds it now
  if (fd < 0) return false;
  output.stream = fdopen(fd, "wb");
  if (!output.stream) {
    close(fd);
    return false;
  }
  struct stat now;
  const bool regular = fstat(fd, &now) == 0 && S_ISREG(now.st_mode);
  if (regular && !output.created && output.target_reader < 0) {
    output.target_reader = open_reader(fd, output.target);
  }
  bool opened = !regular || output.created ||
                (output.target_reader >= 0 && keep_old_bytes(output.target_reader, output));
  opened = opened && (!regular || empty_for_new_text(fd, output));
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
