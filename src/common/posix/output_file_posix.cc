// Writing beside, then renaming, on POSIX systems, in the folder held open
// from the start. On Linux the text goes into a file with no name
// (O_TMPFILE), which the system removes however the process ends, and which
// is named only once complete, just before the rename. Where the system or
// the file system cannot make one, it goes into a named temporary file,
// readable by this user alone until it has the old file's owner and mode (or
// a new file's), which a run stopped by a signal removes before ending by
// that signal. Which way a target takes is output_way's to say.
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

// The mode fopen gives a new file where the folder has no default ACL: 0666
// less the umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A file with no name in `folder`. -1 where the system or the file system
// does not allow one.
int open_unnamed(int folder, mode_t mode) {
#ifdef O_TMPFILE
  return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  (void)folder;
  (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// A file with no name that can be named later, through /proc.
int open_anonymous(int folder, mode_t mode) {
  const int fd = open_unnamed(folder, mode);
  if (fd >= 0 && access(descriptor_path(fd).c_str(), F_OK) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// A new file under a temporary name in the held folder, never one that
// exists, readable by this user alone.
int create_named(OutputHold& hold) {
  int fd = -1;
  claim_temporary_name(hold.name, hold.temporary, [&](const std::string& candidate) {
    fd = openat(hold.folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  if (fd >= 0) record_made(fd, hold.temporary, hold);
  return fd;
}

// Gives the named file `fd` what an open would have made a new file in the
// held folder with: the mode and the ACL (a default ACL's, or the umask's),
// read off a file with no name made there as that open would make it.
bool give_new_file_standing(int fd, const OutputHold& hold) {
  const int made_as_open = open_unnamed(hold.folder, 0666);
  if (made_as_open < 0) return fchmod(fd, new_file_mode()) == 0;
  struct stat standing;
  const bool given = fstat(made_as_open, &standing) == 0 && carry_over(made_as_open, fd, standing);
  close(made_as_open);
  return given;
}

// Gives the file with no name behind `fd` a temporary name in the held folder.
bool name_anonymous(int fd, OutputHold& hold) {
  const std::string file = descriptor_path(fd);
  const bool named = claim_temporary_name(hold.name, hold.temporary, [&](const std::string& name) {
    return linkat(AT_FDCWD, file.c_str(), hold.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  if (named) record_made(fd, hold.temporary, hold);
  return named;
}

// Opens the file that the text goes into, beside the target, the way
// `output.way` says. An existing target's owner, group, attributes and mode
// go to it first; a new one gets what an open would give it. False where
// there is none, or it cannot be given all that.
bool open_beside(OutputFile& output, OutputHold& hold, bool replacing) {
  const bool unnamed = output.way == OutputWay::beside_unnamed;
  // A file with no name takes a new file's standing as it is made.
  const int fd =
      unnamed ? open_anonymous(hold.folder, replacing ? 0600 : 0666) : create_named(hold);
  if (fd < 0) return false;
  bool ready = true;
  if (replacing) ready = carry_over(hold.target_fd, fd, hold.status);
  if (!replacing && !unnamed) ready = give_new_file_standing(fd, hold);
  output.stream = ready ? fdopen(fd, "wb") : nullptr;
  if (output.stream) return true;
  close(fd);
  remove_made(hold.made);
  forget_on_stop();
  hold.made = {};
  hold.temporary.clear();
  return false;
}

// Ends a write beside the target: names the file, renames it over the
// target, or removes it.
bool finish_beside(OutputFile& output, OutputHold& hold, bool written) {
  // A file with no name must get one before it is closed, or it is gone.
  if (written && output.way == OutputWay::beside_unnamed) {
    written = name_anonymous(fileno(output.stream), hold);
  }
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  const char* name = hold.temporary.c_str();
  if (written && renameat(hold.folder, name, hold.folder, hold.name.c_str()) == 0) return true;
  // A file mounted on the target's name (a bind mount) is not replaced by a
  // rename: the whole text goes into it, as an open would write it.
  if (written && errno == EBUSY) {
    hold.facts.mount_point = true;
    output.way = output_way(hold.facts);
    written = output.way == OutputWay::in_place && write_in_place_from_beside(output, hold);
  } else {
    written = false;
  }
  remove_made(hold.made);
  return written;
}

bool is_beside(OutputWay way) {
  return way == OutputWay::beside_unnamed || way == OutputWay::beside_named;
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
  output.hold = new OutputHold;
  OutputHold& hold = *output.hold;
  TargetFacts& facts = hold.facts;
  if (!open_target(path, hold, facts)) return finish_output(output, false);
  handle_stop_signals();
  for (output.way = output_way(facts); is_beside(output.way); output.way = output_way(facts)) {
    bool opened = false;
    with_stop_signals_blocked([&] { opened = open_beside(output, hold, facts.exists); });
    if (opened) return true;
    (output.way == OutputWay::beside_unnamed ? facts.unnamed_failed : facts.beside_failed) = true;
  }
  if (output.way == OutputWay::refused) return finish_output(output, false);
  return open_in_place(output);
}

bool write_output(OutputFile& output, const void* bytes, size_t size) {
  return std::fwrite(bytes, 1, size, output.stream) == size;
}

bool finish_output(OutputFile& output, bool written) {
  if (!output.stream) written = false;
  with_stop_signals_blocked([&] {
    if (output.stream && is_beside(output.way)) {
      written = finish_beside(output, *output.hold, written);
    } else if (output.stream) {
      written = finish_in_place(output, written);
    }
    forget_on_stop();
  });
  if (output.hold) release(*output.hold);
  delete output.hold;
  output.hold = nullptr;
  return written;
}
