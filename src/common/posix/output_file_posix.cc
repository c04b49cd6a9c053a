// Writing beside, then renaming, on POSIX systems. On Linux the text goes
// into a file with no name (O_TMPFILE), which the system removes however the
// process ends, and which is named only once complete, just before the
// rename. Where the system or the file system cannot make one, it goes into
// a named temporary file, which a run stopped by SIGINT, SIGTERM or SIGHUP
// removes before ending by that signal.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Temporary names tried: NAME.unfinished-PID, then -1 to -99 after it.
constexpr int kAttempts = 100;

// The file that a stopping signal removes. The handler may only read it, so
// it is set and cleared with those signals blocked.
std::atomic<const char*> remove_on_stop{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void remove_and_stop(int signal) {
  if (const char* name = remove_on_stop.load()) unlink(name);
  std::signal(signal, SIG_DFL);
  raise(signal);  // taken, by its default action, once the handler returns
}

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : kStopSignals) sigaddset(&signals, signal);
  return signals;
}

// A signal ignored when the program started stays ignored, as nohup and
// background jobs expect.
void handle_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = remove_and_stop;
  action.sa_mask = stop_signals();
  for (int signal : kStopSignals) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
}

// Sets what a stopping signal removes, and opens, names or closes the file
// with it, so that no signal falls between the two.
template <typename Step>
void with_stop_signals_blocked(Step step) {
  const sigset_t signals = stop_signals();
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &signals, &saved);
  step();
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

std::string temporary_name(const std::string& path, int attempt) {
  return ::temporary_name(path, static_cast<unsigned long>(getpid()), attempt);
}

// Calls `claim` with each temporary name of `path` in turn, while the one
// before was taken. True once a claim succeeds, with that name in `name`.
template <typename Claim>
bool claim_temporary_name(const std::string& path, std::string& name, Claim claim) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    name = temporary_name(path, attempt);
    if (claim(name)) return true;
    if (errno != EEXIST) break;
  }
  return false;
}

// Creates a new file beside `path`, never opening one that exists.
std::FILE* create_beside(const std::string& path, std::string& name) {
  int fd = -1;
  const bool created = claim_temporary_name(path, name, [&fd](const std::string& candidate) {
    // 0666 less the umask: the mode a new hang file gets from fopen.
    fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  if (!created) return nullptr;
  if (std::FILE* stream = fdopen(fd, "wb")) return stream;
  close(fd);
  unlink(name.c_str());
  return nullptr;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name by which a link can reach a file that has none.
std::string descriptor_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// True when every temporary name of `path` fits its folder, so that a file
// written without a name is sure to get one at the end.
bool temporary_names_fit(const std::string& path) {
  const std::string longest = temporary_name(path, kAttempts - 1);
  const long name_max = pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
  const size_t base = longest.size() - (longest.rfind('/') + 1);  // npos + 1 is 0
  return name_max > 0 && base <= size_t(name_max) && longest.size() < PATH_MAX;
}

// A file with no name in the folder of `path`, with 0666 less the umask as
// its mode. -1 where the system, the file system or a missing /proc (through
// which it is named) does not allow one, or where its name would not fit.
int open_anonymous(const std::string& path) {
#ifdef O_TMPFILE
  if (!temporary_names_fit(path)) return -1;
  const int fd = open(folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0 && access(descriptor_path(fd).c_str(), F_OK) == 0) return fd;
  if (fd >= 0) close(fd);
#endif
  return -1;
}

// Opens the file that the text goes into, beside `path`: one with no name
// where it can be had (`name` then stays empty), else a new temporary file.
std::FILE* open_beside(const std::string& path, std::string& name) {
  name.clear();
  const int fd = open_anonymous(path);
  if (fd < 0) return create_beside(path, name);
  if (std::FILE* stream = fdopen(fd, "wb")) return stream;
  close(fd);
  return nullptr;
}

// Gives the file with no name behind `fd` a temporary name beside `path`.
bool name_anonymous(int fd, const std::string& path, std::string& name) {
  const std::string file = descriptor_path(fd);
  const bool named = claim_temporary_name(path, name, [&file](const std::string& candidate) {
    return linkat(AT_FDCWD, file.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  if (!named) name.clear();
  return named;
}

}  // namespace

std::FILE* open_path(const std::string& path) {
  return std::fopen(path.c_str(), "wb");
}

std::FILE* open_scratch_file() {
  return std::tmpfile();
}

bool open_output(const std::string& path, OutputFile& output) {
  // A file size limit then fails the write instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  output.path = path;
  struct stat old;
  const bool exists = lstat(path.c_str(), &old) == 0;
  // A device, a symbolic link and a file with other names are written where they are.
  output.owned = !exists || (S_ISREG(old.st_mode) && old.st_nlink == 1);
  if (!output.owned) return open_in_place(output);
  handle_stop_signals();
  bool opened = false;
  with_stop_signals_blocked([&] {
    output.stream = open_beside(path, output.writing);
    if (output.stream && exists) fchmod(fileno(output.stream), old.st_mode & 07777);
    // A folder we cannot add to may still hold a writable hang file.
    opened = output.stream != nullptr || open_in_place(output);
    if (output.stream && !output.writing.empty()) remove_on_stop = output.writing.c_str();
  });
  return opened;
}

bool finish_output(OutputFile& output, bool written) {
  with_stop_signals_blocked([&] {
    // A file with no name must get one before it is closed, or it is gone.
    if (written && output.writing.empty()) {
      written = name_anonymous(fileno(output.stream), output.path, output.writing);
    }
    written = std::fclose(output.stream) == 0 && written;
    output.stream = nullptr;
    if (written && output.writing != output.path) {
      written = std::rename(output.writing.c_str(), output.path.c_str()) == 0;
    }
    if (!written && output.owned) {
      if (output.writing == output.path) {
        undo_in_place(output);
      } else if (!output.writing.empty()) {
        unlink(output.writing.c_str());
      }
    }
    remove_on_stop = nullptr;
  });
  return written;
}
