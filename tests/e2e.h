// The end-to-end tests' fixture: runs the built program on WAV files written
// here and reads back all it leaves behind: standard output, standard error,
// exit status and the hang file. WAV2HANG_EXE names the program (and
// HANG2WAV_EXE the one back);
// WAV2HANG_RUNNER=wine runs a Windows build, whose text output must then end
// its lines in CR LF, and WAV2HANG_RUNNER="qemu-ARCH ..." a build for another
// processor.
#ifndef WAV2HANG_TESTS_E2E_H_
#define WAV2HANG_TESTS_E2E_H_

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "wav_files.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using namespace wav_files;

// Where the program's standard output goes: a file, the same file as standard
// error, /dev/full, nowhere (closed), or a pipe whose reader has gone.
enum class Output { kFile, kOneStream, kDevFull, kClosed, kGoneReader };

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Skips the test for want of a tool or a right that this machine lacks,
// saying which. Where every tool and right must be there (WAV2HANG_ALL_TOOLS,
// as .ci/run sets it), the test fails instead: a skip there would pass
// unseen.
#define SKIP_FOR_WANT_OF(what)                                                  \
  do {                                                                          \
    if (!e2e::env("WAV2HANG_ALL_TOOLS").empty()) FAIL() << "missing: " << what; \
    GTEST_SKIP() << "missing: " << what;                                        \
  } while (false)

inline const std::string kExe = env("WAV2HANG_EXE");
// hang2wav, which HANG2WAV_EXE names, built for the same system as wav2hang.
inline const std::string kBackExe = env("HANG2WAV_EXE");
// The words that run the program: "wine", or qemu-user for another processor.
inline const std::vector<std::string> kRunner = [] {
  std::vector<std::string> words;
  std::istringstream runner(env("WAV2HANG_RUNNER"));
  for (std::string word; runner >> word;) words.push_back(word);
  return words;
}();
inline const bool kWine = !kRunner.empty() && kRunner[0] == "wine";
inline const bool kQemu = !kRunner.empty() && kRunner[0].starts_with("qemu-");
inline const std::string kNewline = kWine ? "\r\n" : "\n";
// Words that run what follows them without LeakSanitizer, which needs ptrace
// and /proc: a sanitized program's other cases check for leaks.
inline const std::vector<std::string> kNoLeakCheck = {
    "env", "ASAN_OPTIONS=" + env("ASAN_OPTIONS") + ":detect_leaks=0"};

// Runs what follows them where /proc, through which a file with no name is
// named, is hidden (as root, in a mount namespace of its own): the writer
// then names its temporary file from the start.
inline std::vector<std::string> without_proc() {
  std::vector<std::string> wrapper = kNoLeakCheck;
  wrapper.insert(wrapper.end(), {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                 "umount -l /proc && exec \"$0\" \"$@\""});
  return wrapper;
}

// An id that no user and no group of this machine has, from `from` on.
inline uid_t unused_id(uid_t from) {
  while (getpwuid(from) || getgrgid(from)) ++from;
  return from;
}

// Words that run what follows them as `user`, with its own id as its one
// group: none for root.
inline std::vector<std::string> as_user(uid_t user) {
  if (user == 0) return {};
  const std::string id = std::to_string(user);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A copy of the program `exe` in `folder` that any user may run.
inline std::string runnable_copy(const std::string& exe, const fs::path& folder) {
  const fs::path copy = folder / fs::path(exe).filename();
  fs::copy_file(exe, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms(0755));
  return copy.string();
}

struct Outcome {
  int status = -1;
  std::string out, err;
  long peak_kib = 0;  // the program's peak resident memory, from run_measured
};

// What the program prints for a header: the dump of the first 44 bytes, then the summary.
inline std::string header_text(const std::string& file, uint32_t rate, unsigned channels,
                               unsigned bits, unsigned mode, uint32_t count) {
  std::string text;
  char value[8];
  for (size_t i = 0; i < 44; ++i) {
    std::snprintf(value, sizeof value, "%x ", i < file.size() ? (unsigned char)file[i] : 0);
    text += value;
  }
  const std::string nl = kNewline;
  return text + nl + std::to_string(rate) + "Hz " + nl + std::to_string(channels) + " channels " +
         nl + std::to_string(bits) + "bit " + nl + "mode: " + std::to_string(mode) + nl +
         std::to_string(count) + " samples " + nl;
}

inline std::string hang_text(uint32_t rate, const std::vector<int16_t>& samples) {
  std::string text = std::to_string(rate) + kNewline;
  for (int16_t sample : samples) text += std::to_string(sample) + " ";
  return text;
}

// Samples that make a large hang file quickly: full-scale noise.
inline std::vector<int16_t> noise(size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = int16_t(uint32_t(i + 1) * 2654435761u >> 16);
  return samples;
}

// A recording of 64 Mi samples, a period of noise repeated, as a WAV and as
// its hang text (Linux line break): for what must not grow with the size.
struct LargeRecording {
  size_t samples = 0;
  std::string wav, text;
};
inline LargeRecording large_recording() {
  const std::vector<int16_t> period = noise(4096);
  const std::string period_text = hang_text(8000, period).substr(hang_text(8000, {}).size());
  const std::string period_bytes = sample_bytes(period);
  LargeRecording large;
  const size_t repeats = (size_t{64} << 20) / period.size();
  large.samples = repeats * period.size();
  std::string data;
  data.reserve(large.samples * 2);
  large.text = "8000\n";
  for (size_t i = 0; i < repeats; ++i) {
    large.text += period_text;
    data += period_bytes;
  }
  large.wav = riff(chunk("fmt ", fmt_payload(1, 1, 8000, 16)) + chunk("data", data));
  return large;
}

// The size of hang_text(rate, samples), without building it.
inline uint64_t hang_text_size(uint32_t rate, const std::vector<int16_t>& samples) {
  uint64_t size = std::to_string(rate).size() + kNewline.size();
  for (int16_t sample : samples) size += std::to_string(sample).size() + 1;
  return size;
}

// Starts `command` in `dir`, standard input reading nothing; `streams` says
// where standard output and error go. The program gets default signal
// handling, and no signal blocked, whatever this process ignores or blocks.
inline pid_t spawn(const fs::path& dir, std::vector<std::string> command,
                   const std::function<void(posix_spawn_file_actions_t*)>& streams) {
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  streams(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Wine now and then fails to start a program at all. Calls `attempt`, up to
// three times, while it says why Wine did not start `what` (empty once it
// did, or once it failed for another reason), saying so in the test's log.
template <typename Attempt>
void until_wine_starts(const std::string& what, Attempt attempt) {
  for (int tries = 1;; ++tries) {
    const std::string why = attempt();
    if (why.empty() || tries == 3) return;
    std::printf("Wine did not start %s (%s): trying again\n", what.c_str(), why.c_str());
  }
}

class Converter : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(kExe.empty()) << "WAV2HANG_EXE names no program";
    ASSERT_TRUE(fs::exists(kExe)) << kExe << " was not built";
    exe_ = kExe;
    // A program that stops reading a pipe early must fail its case, not kill the feeder's process.
    std::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/wav2hang_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "work";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Starts the program in the work folder with `args`; stdin reads nothing.
  // `wrapper` words (a shell that sets a limit, say) go before the program.
  // Standard output goes to a file, or as `output` says.
  pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {},
              Output output = Output::kFile) {
    std::vector<std::string> command = wrapper;
    command.insert(command.end(), kRunner.begin(), kRunner.end());
    command.push_back(exe_);
    command.insert(command.end(), args.begin(), args.end());
    int pipe_ends[2] = {-1, -1};
    if (output == Output::kGoneReader) {
      EXPECT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
      close(pipe_ends[0]);
    }
    const pid_t pid = spawn(dir_, command, [&](posix_spawn_file_actions_t* actions) {
      if (output == Output::kClosed) {
        posix_spawn_file_actions_addclose(actions, 1);
      } else if (output == Output::kGoneReader) {
        posix_spawn_file_actions_adddup2(actions, pipe_ends[1], 1);
      } else {
        const bool full = output == Output::kDevFull;
        posix_spawn_file_actions_addopen(actions, 1, full ? "/dev/full" : out_file().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
      }
      if (output == Output::kOneStream) {
        posix_spawn_file_actions_adddup2(actions, 1, 2);
      } else {
        posix_spawn_file_actions_addopen(actions, 2, err_file().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
      }
    });
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    EXPECT_GE(pid, 0) << "cannot start " << command[0];
    return pid;
  }

  // Waits for a started program and reads what it left on its streams.
  Outcome finish(pid_t pid, Output output = Output::kFile) {
    Outcome result;
    if (pid < 0) return result;
    int status;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (output == Output::kFile || output == Output::kOneStream) result.out = read_file(out_file());
    if (output != Output::kOneStream) result.err = read_file(err_file());
    return result;
  }

  Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {},
              Output output = Output::kFile) {
    Outcome result;
    until_wine_starts("the program", [&]() -> std::string {
      result = finish(start(args, wrapper, output), output);
      if (!wine_did_not_start(result, output)) return "";
      return "status " + std::to_string(result.status) + ", " +
             (result.err.empty() ? "nothing printed" : result.err);
    });
    return result;
  }

  // True where Wine itself failed, before the program ran: a status with
  // nothing on either stream, or only Wine's own words. Both programs print
  // something for every status but 0.
  static bool wine_did_not_start(const Outcome& result, Output output) {
    if (!kWine || output != Output::kFile || result.status == 0 || result.status > 128) {
      return false;
    }
    return result.out.empty() && (result.err.empty() || result.err.starts_with("wine: ") ||
                                  result.err.starts_with("wine client error"));
  }

  // Why the program cannot be run through `wrapper` (as another user, say):
  // empty when, run so without an argument, it prints its usage line.
  std::string cannot_run_through(const std::vector<std::string>& wrapper) {
    const Outcome usage = run({}, wrapper);
    return usage.err.starts_with("Hasznalat: ")
               ? ""
               : "status " + std::to_string(usage.status) + ", " + usage.err;
  }

  fs::path out_file() const { return root_ / "stdout"; }
  fs::path err_file() const { return root_ / "stderr"; }

  // The names in the work folder other than `expected`: what a run left behind.
  std::vector<std::string> left_besides(const std::vector<std::string>& expected) const {
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) left.push_back(name);
    }
    return left;
  }

  // Runs the program under GNU time, which forks it from a small process. A
  // child spawned from this large test process would report this process's
  // peak memory as its own, as the peak carries over an exec.
  Outcome run_measured(const std::vector<std::string>& args) {
    const fs::path peak = root_ / "peak";
    Outcome result = run(args, {"/usr/bin/time", "-q", "-f", "%M", "-o", peak.string()});
    std::ifstream(peak) >> result.peak_kib;
    EXPECT_GT(result.peak_kib, 0) << "no peak memory from /usr/bin/time";
    return result;
  }

  // Writes `bytes` as `name` in the work folder and converts it.
  Outcome convert(const std::string& name, const std::string& bytes) {
    write_file(dir_ / name, bytes);
    return run({name});
  }

  // Runs a shell command in the work folder.
  void shell(const std::string& command) {
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && " + command).c_str()), 0) << command;
  }

  fs::path root_, dir_;
  std::string exe_;  // the program that start() runs
};

// Feeds a named pipe from a thread of its own, piece by piece until `next`
// gives an empty piece. The thread waits for the reader without blocking, so
// that stop() releases it even when the program never opens the pipe.
class PipeFeeder {
 public:
  PipeFeeder(const fs::path& pipe, std::function<std::string()> next)
      : thread_([this, pipe, next] { feed(pipe, next); }) {}
  ~PipeFeeder() { stop(); }

  // Call once the program has ended: a feeder still waiting then gives up.
  void stop() {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void feed(const fs::path& pipe, const std::function<std::string()>& next) {
    int fd;
    while ((fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
      if (stopped_) return;
      usleep(1000);
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);  // blocking writes: a reader that ends makes them fail
    for (std::string piece = next(); !piece.empty(); piece = next()) {
      if (write(fd, piece.data(), piece.size()) != ssize_t(piece.size())) break;
    }
    close(fd);
  }

  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

inline std::vector<int16_t> samples_of(const std::string& bytes) {
  std::vector<int16_t> samples;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  }
  return samples;
}

// Pipes and device files are Linux cases; the Windows build meets them only as files.
class LinuxConverter : public Converter {
 protected:
  void SetUp() override {
    if (kWine) GTEST_SKIP() << "named pipes and /dev/full are Linux cases";
    Converter::SetUp();
  }

  // Converts `bytes` fed through a named pipe.
  Outcome convert_from_pipe(const std::string& bytes) {
    const fs::path pipe = dir_ / "pipe.wav";
    EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    bool sent = false;
    PipeFeeder feeder(pipe, [&] { return std::exchange(sent, true) ? std::string() : bytes; });
    const Outcome r = run_measured({"pipe.wav"});
    feeder.stop();
    return r;
  }

  // Runs the program with standard output and error each a pipe, read to
  // their ends (what it prints fits in the pipes, so one is read after the other).
  Outcome run_to_pipes(const std::vector<std::string>& args) {
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    std::vector<std::string> command = kRunner;
    command.push_back(exe_);
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = spawn(dir_, command, [&](posix_spawn_file_actions_t* actions) {
      posix_spawn_file_actions_adddup2(actions, out[1], 1);
      posix_spawn_file_actions_adddup2(actions, err[1], 2);
    });
    close(out[1]);
    close(err[1]);
    Outcome result;
    for (const auto& [fd, text] : {std::pair{out[0], &result.out}, {err[0], &result.err}}) {
      char buffer[4096];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text->append(buffer, size_t(got));
      close(fd);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return result;
  }
};

}  // namespace e2e

#endif  // WAV2HANG_TESTS_E2E_H_
