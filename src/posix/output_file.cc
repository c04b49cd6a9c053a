// Writing beside, then renaming, on POSIX systems. A run stopped by SIGINT,
// SIGTERM or SIGHUP removes the file it was writing, then ends by that signal.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

// Sets what a stopping signal removes, and opens or closes the file with it,
// so that no signal falls between the two.
template <typename Step>
void with_stop_signals_blocked(Step step) {
  const sigset_t signals = stop_signals();
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &signals, &saved);
  step();
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// Creates a new file beside `path`, never opening one that exists.
std::FILE* create_beside(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporary_name(path, static_cast<unsigned long>(getpid()), attempt);
    // 0666 less the umask: the mode a new hang file gets from fopen.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (std::FILE* stream = fdopen(fd, "wb")) return stream;
      close(fd);
      unlink(name.c_str());
      return nullptr;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

bool open_output(const std::string& path, OutputFile& output) {
  // A file size limit then fails the write instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  output.path = path;
  struct stat old;
  const bool exists = lstat(path.c_str(), &old) == 0;
  // A device, a symbolic link and a file with other names are written where they are.
  output.owned = !exists || (S_ISREG(old.st_mode) && old.st_nlink == 1);
  if (!output.owned) {
    output.writing = path;
    output.stream = std::fopen(path.c_str(), "wb");
    return output.stream != nullptr;
  }
  handle_stop_signals();
  with_stop_signals_blocked([&] {
    output.stream = create_beside(path, output.writing);
    if (output.stream && exists) fchmod(fileno(output.stream), old.st_mode & 07777);
    if (!output.stream) {  // a folder we cannot add to may still hold a writable hang file
      output.writing = path;
      output.stream = std::fopen(path.c_str(), "wb");
    }
    if (output.stream) remove_on_stop = output.writing.c_str();
  });
  return output.stream != nullptr;
}

bool finish_output(OutputFile& output, bool written) {
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  with_stop_signals_blocked([&] {
    if (written && output.writing != output.path) {
      written = std::rename(output.writing.c_str(), output.path.c_str()) == 0;
    }
    if (!written && output.owned) unlink(output.writing.c_str());
    remove_on_stop = nullptr;
  });
  return written;
}
