// Writing the target itself, on POSIX systems, where no file beside it can
// take the text (a file with other hard links or of another owner, one
// mounted on its name, a folder closed to new files, a name too long for a
// temporary name, a link to nothing): its old bytes wait in a scratch file,
// which a gigabyte hang file needs, until the new text is whole. The file is
// emptied only once they are kept. A file this run makes is made in the
// folder held for it, and removed only while it is still that file.
#include "in_place_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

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

// True where the file open as `fd` is one this open made: this user's,
// empty, alone, and changed no earlier than `before`. A file the link's end
// led to instead (a folder on the way swapped meanwhile) is none of these.
bool made_by_this_open(int fd, const struct timespec& before) {
  struct stat made;
  if (fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) return false;
  const bool new_enough =
      made.st_ctim.tv_sec > before.tv_sec ||
      (made.st_ctim.tv_sec == before.tv_sec && made.st_ctim.tv_nsec >= before.tv_nsec);
  return made.st_uid == geteuid() && made.st_size == 0 && made.st_nlink == 1 && new_enough;
}

// Makes the file at the end of a link to nothing, through the link, so that
// the system decides as for fopen (protected_symlinks). -1 where the open
// met a file that was there, which is someone else's, and not written.
int make_at_link_end(const std::string& path) {
  const int existing = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (existing >= 0 || errno != ENOENT) {
    if (existing >= 0) close(existing);
    return -1;
  }
  struct timespec before;
  clock_gettime(CLOCK_REALTIME_COARSE, &before);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 || made_by_this_open(fd, before)) return fd;
  close(fd);
  errno = EEXIST;
  return -1;
}

// Makes the file the path leads to, as fopen's "wb" would make it: in the
// held folder (a name too long for a temporary name), or at the end of the
// link to nothing, whose folder is held from then on. Registered for
// removal before a stop can come.
int make_target(OutputHold& hold) {
  int fd;
  if (hold.folder >= 0) {
    fd = openat(hold.folder, hold.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                0666);
  } else {
    fd = make_at_link_end(hold.path);
    const std::string made = fd >= 0 ? path_of_descriptor(fd, hold.path) : "";
    if (!made.empty()) hold_folder_of(fd, made, hold);
  }
  if (fd >= 0 && hold.folder >= 0) record_made(fd, hold.name, hold);
  return fd;
}

// Opens a device or pipe as it is now (no O_CREAT: one gone meanwhile is
// not made a file); a regular file put in its place meanwhile is not written.
int open_device(const std::string& target) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  struct stat now;
  if (fd < 0 || (fstat(fd, &now) == 0 && !S_ISREG(now.st_mode))) return fd;
  close(fd);
  return -1;
}

// Opens what the text goes into where the target is: the target opened at
// the start, a device or pipe, or a file made now.
int open_target_now(const OutputFile& output, OutputHold& hold) {
  if (output.way == OutputWay::in_place) return std::exchange(hold.target_fd, -1);
  if (output.way == OutputWay::in_place_device) return open_device(hold.target);
  int fd = -1;
  with_stop_signals_blocked([&] { fd = make_target(hold); });
  return fd;
}

// Empties the target `fd` for its new text, once its old bytes are kept and
// set to go back on a stop.
bool empty_for_new_text(int fd, OutputFile& output) {
  bool emptied = false;
  with_stop_signals_blocked([&] {
    put_back_on_stop(fileno(output.old_bytes), fd);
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
  if (output.in_place_later) return true;
  OutputHold& hold = *output.hold;
  const int fd = open_target_now(output, hold);
  output.stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!output.stream && fd >= 0) close(fd);
  bool opened = output.stream != nullptr;
  if (opened && output.way == OutputWay::in_place) {
    opened = keep_old_bytes(hold.reader, output) && empty_for_new_text(fd, output);
  }
  if (!opened) finish_output(output, false);
  return opened;
}

bool write_in_place_from_beside(OutputFile& output, OutputHold& hold) {
  const int text = openat(hold.folder, hold.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat beside;
  const bool ours = text >= 0 && fstat(text, &beside) == 0 && is_made(beside, hold.made);
  const int fd = std::exchange(hold.target_fd, -1);
  output.stream = ours && fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!output.stream && fd >= 0) close(fd);
  bool written = false;
  if (output.stream) {
    written = keep_old_bytes(hold.reader, output) && empty_for_new_text(fd, output) &&
              copy_from_start(text, fd);
    written = finish_in_place(output, written);
  }
  if (text >= 0) close(text);
  return written;
}

bool finish_in_place(OutputFile& output, bool written) {
  written = std::fflush(output.stream) == 0 && !std::ferror(output.stream) && written;
  if (!written && output.old_bytes) {
    output.old_bytes_lost = !put_back(fileno(output.old_bytes), fileno(output.stream));
  }
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  if (!written && output.way == OutputWay::in_place_new) remove_made(output.hold->made);
  if (output.old_bytes) std::fclose(output.old_bytes);
  output.old_bytes = nullptr;
  return written;
}
