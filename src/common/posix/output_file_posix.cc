// Writing beside, then renaming, on POSIX systems. On Linux the text goes
// into a file with no name (O_TMPFILE), which the system removes however the
// process ends, and which is named only once complete, just before the
// rename. Where the system or the file system cannot make one, it goes into
// a named temporary file, which a run stopped by SIGINT, SIGTERM or SIGHUP
// removes before ending by that signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "in_place_posix.h"
#include "link_target_posix.h"
#include "stop_signals_posix.h"

namespace {

// Temporary names tried: NAME.unfinished-PID, then -1 to -99 after it.
constexpr int kAttempts = 100;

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

// Gives a new file the old one's owner, where this process may, and mode.
void keep_owner_and_mode(int fd, const struct stat& old) {
  struct stat now;
  const bool same_owner =
      fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
  if (!same_owner && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not this process's to give: the file stays its own, as a new one would.
  }
  fchmod(fd, old.st_mode & 07777);
}

// Ends a write beside the target: names the file, renames it over the
// target, or removes it.
bool finish_beside(OutputFile& output, bool written) {
  // A file with no name must get one before it is closed, or it is gone.
  if (written && output.writing.empty()) {
    written = name_anonymous(fileno(output.stream), output.target, output.writing);
  }
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  if (written) written = std::rename(output.writing.c_str(), output.target.c_str()) == 0;
  if (!written && !output.writing.empty()) unlink(output.writing.c_str());
  return written;
}

}  // namespace

std::FILE* open_scratch_file() {
  return std::tmpfile();
}

bool open_output(const std::string& path, OutputFile& output) {
  // A file size limit then fails the write instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  output.path = path;
  LinkTarget target;
  if (!find_link_target(path, target)) return false;
  output.target = target.path;
  handle_stop_signals();
  const struct stat& old = target.status;
  // A device, a file with other names and a link to nothing are written where they are.
  const bool file_of_its_own = S_ISREG(old.st_mode) && old.st_nlink == 1;
  if (target.exists ? !file_of_its_own : target.linked) return open_in_place(output);
  with_stop_signals_blocked([&] {
    output.beside = true;
    output.stream = open_beside(output.target, output.writing);
    if (output.stream && target.exists) keep_owner_and_mode(fileno(output.stream), old);
    if (output.stream && !output.writing.empty()) remove_on_stop(output.writing.c_str());
  });
  // A folder we cannot add to may still hold a writable hang file.
  return output.stream != nullptr || open_in_place(output);
}

bool write_output(OutputFile& output, const void* bytes, size_t size) {
  return std::fwrite(bytes, 1, size, output.stream) == size;
}

bool finish_output(OutputFile& output, bool written) {
  with_stop_signals_blocked([&] {
    written = output.beside ? finish_beside(output, written) : finish_in_place(output, written);
    forget_on_stop();
  });
  return written;
}
