// Writing beside, then renaming, on POSIX systems, in the folder held open
// from the start. On Linux the text goes into a file with no name
// (O_TMPFILE), which the system removes however the process ends, and which
// is named only once complete, just before the rename. Where the system or
// the file system cannot make one, it goes into a named temporary file,
// readable by this user alone until it has the old file's owner and mode,
// which a run stopped by a signal removes before ending by that signal.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "carry_over_posix.h"
#include "in_place_posix.h"
#include "output_target_posix.h"
#include "stop_signals_posix.h"

namespace {

// Temporary names tried before giving up: a clash of random names is
// someone else's doing, or a rare chance.
constexpr int kAttempts = 100;

unsigned long long random_number() {
  unsigned long long number = 0;
  if (getrandom(&number, sizeof number, GRND_NONBLOCK) == sizeof number) return number;
  // Without the system's randomness, a guessable name costs only a clash.
  static unsigned long long counter = 0;
  return (static_cast<unsigned long long>(time(nullptr)) << 32) ^ getpid() ^ ++counter;
}

// Calls `claim` with a new temporary name for `name` each time, while the one
// before was taken. True once a claim succeeds, with that name in `claimed`.
template <typename Claim>
bool claim_temporary_name(const std::string& name, std::string& claimed, Claim claim) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    claimed = temporary_name(name, random_number());
    if (claim(claimed)) return true;
    if (errno != EEXIST) break;
  }
  claimed.clear();
  return false;
}

// True when a temporary name of `name` fits the folder, so that a file
// written without a name is sure to get one at the end.
bool temporary_names_fit(int folder, const std::string& name) {
  const long name_max = fpathconf(folder, _PC_NAME_MAX);
  return name_max > 0 && temporary_name(name, 0).size() <= size_t(name_max);
}

// The mode fopen gives a new file: 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A file with no name in `folder`. -1 where the system, the file system or a
// missing /proc (through which it is named) does not allow one.
int open_anonymous(int folder, mode_t mode) {
#ifdef O_TMPFILE
  const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0 && access(descriptor_path(fd).c_str(), F_OK) == 0) return fd;
  if (fd >= 0) close(fd);
#endif
  return -1;
}

// A new file under a temporary name in `folder`, never one that exists,
// readable by this user alone.
int create_named(int folder, const std::string& name, std::string& claimed) {
  int fd = -1;
  claim_temporary_name(name, claimed, [&](const std::string& candidate) {
    fd = openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  return fd;
}

// Gives the file with no name behind `fd` a temporary name in `folder`.
bool name_anonymous(int fd, int folder, const std::string& name, std::string& claimed) {
  const std::string file = descriptor_path(fd);
  return claim_temporary_name(name, claimed, [&](const std::string& candidate) {
    return linkat(AT_FDCWD, file.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
}

// Opens the file that the text goes into, beside the target: one with no
// name where it can be had (`output.writing` then stays empty), else a new
// temporary file. An existing target's owner, group, attributes and mode go
// to it first; where they cannot all go, there is none. False where there
// is none.
bool open_beside(OutputFile& output, const OutputTarget& target) {
  if (!temporary_names_fit(target.folder, target.name)) return false;
  // A new file takes what the system gives it (the umask, the folder's
  // group and default ACL); a replacement nothing of its own.
  const mode_t mode = target.exists ? 0600 : new_file_mode();
  int fd = open_anonymous(target.folder, mode);
  if (fd < 0) fd = create_named(target.folder, target.name, output.writing);
  if (fd < 0) return false;
  const bool ready = target.exists ? carry_over(target.fd, fd, target.status)
                                   : output.writing.empty() || fchmod(fd, mode) == 0;
  output.stream = ready ? fdopen(fd, "wb") : nullptr;
  if (output.stream) {
    output.beside = true;
    if (!output.writing.empty()) remove_on_stop(target.folder, output.writing.c_str());
    return true;
  }
  close(fd);
  if (!output.writing.empty()) unlinkat(target.folder, output.writing.c_str(), 0);
  output.writing.clear();
  return false;
}

// Ends a write beside the target: names the file, renames it over the
// target, or removes it.
bool finish_beside(OutputFile& output, bool written) {
  // A file with no name must get one before it is closed, or it is gone.
  if (written && output.writing.empty()) {
    written =
        name_anonymous(fileno(output.stream), output.folder_fd, output.target_name, output.writing);
  }
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  const int folder = output.folder_fd;
  const char* name = output.writing.c_str();
  if (written) written = renameat(folder, name, folder, output.target_name.c_str()) == 0;
  if (!written && !output.writing.empty()) unlinkat(folder, name, 0);
  return written;
}

// Lets go of the descriptors held since the start.
void release(OutputFile& output) {
  for (int* fd : {&output.target_fd, &output.target_reader, &output.folder_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace

std::FILE* open_scratch_file() {
  const char* folder = std::getenv("TMPDIR");
  const std::string place = folder && *folder ? folder : "/tmp";
#ifdef O_TMPFILE
  const int fd = open(place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (std::FILE* file = fdopen(fd, "w+b")) return file;
    close(fd);
    return nullptr;
  }
#endif
  std::string name = place + "/wav2hang-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return nullptr;
  unlink(name.c_str());
  if (std::FILE* file = fdopen(named, "w+b")) return file;
  close(named);
  return nullptr;
}

bool open_output(const std::string& path, OutputFile& output) {
  // A file size limit then fails the write instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  output.path = path;
  OutputTarget target;
  if (!open_target(path, target)) return false;
  output.target = target.path;
  output.target_fd = target.fd;
  output.folder_fd = target.folder;
  output.target_name = target.name;
  handle_stop_signals();
  const struct stat& old = target.status;
  // A device, a file with other names and a link to nothing are written where they are.
  const bool file_of_its_own = S_ISREG(old.st_mode) && old.st_nlink == 1;
  const bool beside_possible = target.folder >= 0 && (!target.exists || file_of_its_own);
  bool opened = false;
  if (beside_possible) with_stop_signals_blocked([&] { opened = open_beside(output, target); });
  if (opened) return true;
  // A new file that fits its folder but could not be made there: the folder takes none.
  if (!target.exists && !target.linked && temporary_names_fit(target.folder, target.name)) {
    finish_output(output, false);
    return false;
  }
  // Written in place, a file's old bytes must be readable, to be put back.
  if (output.target_fd >= 0) {
    output.target_reader = open_reader(output.target_fd, output.target);
    if (output.target_reader < 0) {
      finish_output(output, false);
      return false;
    }
  }
  // A folder we cannot add to may still hold a writable hang file.
  return open_in_place(output);
}

bool write_output(OutputFile& output, const void* bytes, size_t size) {
  return std::fwrite(bytes, 1, size, output.stream) == size;
}

bool finish_output(OutputFile& output, bool written) {
  if (!output.stream) written = false;
  with_stop_signals_blocked([&] {
    if (output.stream) {
      written = output.beside ? finish_beside(output, written) : finish_in_place(output, written);
    }
    forget_on_stop();
  });
  release(output);
  return written;
}
