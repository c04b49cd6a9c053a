// Every way a run can end leaves the truth behind: the hang file's path holds
// the old file, no file, or the whole new one; a failure is one line on
// standard error and its own status, never a crash or a success.
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>

#include "e2e.h"

namespace {

using namespace e2e;
using namespace wav_files;

// A file put in place by a rename has an inode of its own; one written in place keeps the old.
ino_t inode_of(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_ino;
}

const std::string kOldText = "an old hang file";

// Runs stopped part way, on Linux and under Wine.
class Stopping : public Converter {
 protected:
  // Sets up the work folder with `name` converted from `samples`, and an old
  // hang file beside it when `existing`.
  void prepare(const std::string& name, const std::vector<int16_t>& samples, bool existing) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry);
    write_file(dir_ / name, canonical(8000, samples));
    if (existing) write_file(dir_ / (name + ".hang"), kOldText);
  }

  // The hang file's path holds the old file, or nothing where there was none.
  void expect_old_file_or_none(const std::string& hang, bool existing) {
    if (existing) {
      const std::string held = read_file(dir_ / hang);
      EXPECT_TRUE(held == kOldText) << "not the old file but " << held.size() << " bytes";
    } else {
      EXPECT_FALSE(fs::exists(dir_ / hang));
    }
  }

  // What a stopped run left besides `expected`. Wine removes a stopped
  // process's files as it notices the end, a moment after it: wait for that.
  std::vector<std::string> left_after_stop(const std::vector<std::string>& expected) {
    std::vector<std::string> left = left_besides(expected);
    for (int wait = 0; kWine && !left.empty() && wait < 100; ++wait) {
      usleep(50000);
      left = left_besides(expected);
    }
    return left;
  }

  // Bytes the process has written so far: the file being written may have no name.
  static uint64_t bytes_written_by(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
      uint64_t value = 0;
      io >> value;
      if (key == "wchar:") return value;
    }
    return 0;
  }

  // Starts a conversion of `name` and stops it (SIGSTOP) once it has written
  // 4 MiB. -1 if the run ended first, or had written `whole` bytes, all its
  // text, by the time the stop took hold: a slow poll may see it late.
  pid_t start_and_stop_part_way(const std::string& name, uint64_t whole,
                                const std::vector<std::string>& wrapper = {}) {
    const pid_t pid = start({name}, wrapper);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      if (bytes_written_by(pid) > (4u << 20)) {
        kill(pid, SIGSTOP);
        int status;
        if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
        if (bytes_written_by(pid) < whole) return pid;
        break;
      }
      if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
      usleep(100);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  // Samples for a run to be stopped part way, and the size of their whole hang text.
  struct Recording {
    std::vector<int16_t> samples;
    uint64_t text_size;
  };
  static Recording recording(std::vector<int16_t> samples) {
    const uint64_t text_size = hang_text_size(8000, samples);
    return {std::move(samples), text_size};
  }

  // The files beside the hang file that the text can go into here, each with
  // the words that make the program use it: on Linux one with no name and,
  // where /proc can be hidden, a named one; on Windows the one it has.
  std::vector<std::pair<std::string, std::vector<std::string>>> files_beside() {
    if (kWine) return {{"marked for deletion", {}}};
    std::vector<std::pair<std::string, std::vector<std::string>>> ways = {{"no name", {}}};
    if (can_hide_proc()) ways.emplace_back("named", without_proc());
    return ways;
  }

  // Whether the program can run here without /proc; where it cannot, the
  // named temporary file's part of a test is left out, saying so (and failing
  // where every tool and right must be there).
  bool can_hide_proc() {
    if (!env("WAV2HANG_SANITIZED").empty()) {
      std::printf("[ SKIPPED  ] the named temporary file's part: the sanitizers need /proc\n");
      return false;
    }
    const std::string why =
        geteuid() != 0 ? "root, to hide /proc" : cannot_run_through(without_proc());
    if (why.empty()) return true;
    if (!env("WAV2HANG_ALL_TOOLS").empty()) {
      ADD_FAILURE() << "missing: " << why;
    } else {
      std::printf("[ SKIPPED  ] the named temporary file's part: missing %s\n", why.c_str());
    }
    return false;
  }

  // Converts big.wav, made of `big`, and stops it part way; a run that got
  // through first is tried again, as it shows nothing.
  pid_t stop_part_way(const Recording& big, bool existing,
                      const std::vector<std::string>& wrapper = {}) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      prepare("big.wav", big.samples, existing);
      const pid_t pid = start_and_stop_part_way("big.wav", big.text_size, wrapper);
      if (pid > 0) return pid;
    }
    return -1;
  }
};

// Stopped part way, on a new and on an existing hang file: the path holds the
// old file or none (or, after Ctrl-C under Wine, the whole new one), and
// nothing else is left, not even after SIGKILL. On Linux the file being
// written has no name at all until it is whole.
TEST_F(Stopping, StoppedRunLeavesNothingBehind) {
  const Recording big = recording(noise(16 << 20));
  const std::vector<int> signals = kWine ? std::vector<int>{SIGKILL, SIGINT, SIGTERM}
                                         : std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGKILL};
  for (int signal : signals) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (existing ? ", existing" : ", new"));
      const pid_t pid = stop_part_way(big, existing);
      ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
      if (!kWine) {
        EXPECT_EQ(left_besides({"big.wav", "big.wav.hang"}), std::vector<std::string>{})
            << "the file being written has a name";
      }
      kill(pid, signal);
      kill(pid, SIGCONT);
      const Outcome r = finish(pid);
      // Wine ends a process on Ctrl-C (SIGINT) with its own status, and
      // from a thread of its own: on a busy machine the run may finish
      // first, leaving the whole new file, which is as good.
      if (kWine && signal == SIGINT) {
        const bool whole = fs::exists(dir_ / "big.wav.hang") &&
                           fs::file_size(dir_ / "big.wav.hang") == big.text_size &&
                           read_file(dir_ / "big.wav.hang") == hang_text(8000, big.samples);
        if (!whole) expect_old_file_or_none("big.wav.hang", existing);
      } else {
        EXPECT_EQ(r.status, 128 + signal);
        expect_old_file_or_none("big.wav.hang", existing);
      }
      EXPECT_EQ(left_after_stop({"big.wav", "big.wav.hang"}), std::vector<std::string>{});
    }
  }
}

// hang2wav stopped part way through its WAV, on a new and on an existing
// one: the path holds the old WAV or none, and nothing else is left.
TEST_F(Stopping, StoppedHang2wavLeavesNothingBehind) {
  ASSERT_TRUE(fs::exists(kBackExe)) << "HANG2WAV_EXE names no program: " << kBackExe;
  exe_ = kBackExe;
  const std::vector<int16_t> samples = noise(16 << 20);
  const std::string text = hang_text(8000, samples);
  for (int signal : {SIGTERM, SIGKILL}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (existing ? ", existing" : ", new"));
      pid_t pid = -1;
      for (int attempt = 0; attempt < 5 && pid < 0; ++attempt) {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry);
        write_file(dir_ / "big.hang", text);
        if (existing) write_file(dir_ / "big.hang.wav", kOldText);
        pid = start_and_stop_part_way("big.hang", 44 + 2 * samples.size());
      }
      ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
      kill(pid, signal);
      kill(pid, SIGCONT);
      EXPECT_EQ(finish(pid).status, 128 + signal);
      expect_old_file_or_none("big.hang.wav", existing);
      EXPECT_EQ(left_after_stop({"big.hang", "big.hang.wav"}), std::vector<std::string>{});
    }
  }
}

// A hang file with another name is written in place, so that both names see
// the new text; stopped part way, both hold the old bytes again (or, after
// Ctrl-C under Wine, the whole new file), and they are still one file.
TEST_F(Stopping, StoppedRunPutsBackTheOldBytesOfAHardLink) {
  const Recording big = recording(noise(16 << 20));
  const std::vector<int> signals =
      kWine ? std::vector<int>{SIGINT} : std::vector<int>{SIGTERM, SIGINT, SIGHUP};
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    pid_t pid = -1;
    for (int attempt = 0; attempt < 5 && pid < 0; ++attempt) {
      prepare("big.wav", big.samples, true);
      fs::create_hard_link(dir_ / "big.wav.hang", dir_ / "other name");
      pid = start_and_stop_part_way("big.wav", big.text_size);
    }
    ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
    kill(pid, signal);
    kill(pid, SIGCONT);
    const Outcome r = finish(pid);
    const std::string held = read_file(dir_ / "big.wav.hang");
    if (kWine && held.size() == big.text_size) {
      EXPECT_TRUE(held == hang_text(8000, big.samples));
    } else {
      if (!kWine) {
        EXPECT_EQ(r.status, 128 + signal);
      }
      EXPECT_TRUE(held == kOldText) << "not the old file but " << held.size() << " bytes";
    }
    EXPECT_TRUE(fs::equivalent(dir_ / "big.wav.hang", dir_ / "other name"));
    EXPECT_EQ(left_after_stop({"big.wav", "big.wav.hang", "other name"}),
              std::vector<std::string>{});
  }
}

// A rename that fails at the end (the hang file's path became a folder while
// the text was written) is status 3 and leaves nothing of the run behind.
TEST_F(Stopping, FailedRenameIsStatus3AndLeavesNothing) {
  const Recording big = recording(noise(16 << 20));
  for (const auto& [way, wrapper] : files_beside()) {
    SCOPED_TRACE(way);
    const pid_t pid = stop_part_way(big, false, wrapper);
    ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
    fs::create_directory(dir_ / "big.wav.hang");
    kill(pid, SIGCONT);
    const Outcome r = finish(pid);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "nem irhato: `big.wav.hang`" + kNewline);
    EXPECT_TRUE(fs::is_directory(dir_ / "big.wav.hang"));
    EXPECT_TRUE(fs::is_empty(dir_ / "big.wav.hang"));
    EXPECT_EQ(left_after_stop({"big.wav", "big.wav.hang"}), std::vector<std::string>{});
  }
}

// On Windows, Ctrl-C ends the process from a thread of its own, so a run may
// get further, even to its end, before it stops. Sent to many runs near their
// end, it must still leave the old file or the whole new one and nothing
// else: no temporary file caught between losing its mark and its rename.
TEST_F(Stopping, CtrlCNearTheEndLeavesTheOldOrTheWholeFile) {
  if (!kWine) GTEST_SKIP() << "a Windows case: on Linux a signal waits out the rename, blocked";
  const Recording big = recording(noise(4 << 20));
  const std::string text = hang_text(8000, big.samples);
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE(run);
    const pid_t pid = stop_part_way(big, true);
    ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
    kill(pid, SIGINT);
    kill(pid, SIGCONT);
    finish(pid);
    const std::string held = read_file(dir_ / "big.wav.hang");
    EXPECT_TRUE(held == kOldText || held == text) << held.size() << " bytes";
    EXPECT_EQ(left_after_stop({"big.wav", "big.wav.hang"}), std::vector<std::string>{});
  }
}

// A reader of standard output that has gone (`| head`, `| true`) ends neither
// program: the file is written whole, then the run ends with status 5. On
// Linux that needs SIGPIPE ignored; on Windows the write fails by itself.
TEST_F(Stopping, GoneReaderIsStatus5AfterTheWholeFile) {
  ASSERT_TRUE(fs::exists(kBackExe)) << "HANG2WAV_EXE names no program: " << kBackExe;
  const std::vector<int16_t> samples = noise(300000);
  const std::string wav = canonical(8000, samples), text = hang_text(8000, samples);
  struct Case {
    std::string program, input, input_bytes, output, output_bytes;
  };
  for (const Case& c : {Case{kExe, "a.wav", wav, "a.wav.hang", text},
                        Case{kBackExe, "a.hang", text, "a.hang.wav", wav}}) {
    SCOPED_TRACE(c.program);
    exe_ = c.program;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry);
    write_file(dir_ / c.input, c.input_bytes);
    const Outcome r = run({c.input}, {}, Output::kGoneReader);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Hiba kiiraskor" + kNewline);
    EXPECT_TRUE(read_file(dir_ / c.output) == c.output_bytes) << "not the whole file";
    EXPECT_EQ(left_after_stop({c.input, c.output}), std::vector<std::string>{});
  }
}

// The cases below are Linux's: signals, limits, users and file kinds of its own.
class Endings : public Stopping {
 protected:
  void SetUp() override {
    if (kWine) GTEST_SKIP() << "a Linux case";
    Stopping::SetUp();
  }

  // Words that run the program as nobody where the tests run as root, whom
  // no permission stops: a copy of it, in a folder nobody can reach (the
  // build folder may be closed to other users). `why` says why not, where
  // nobody cannot run it here.
  std::vector<std::string> as_unprivileged(std::string& why) {
    fs::permissions(root_, fs::perms(0755));
    if (geteuid() != 0) return {};
    if (std::system("command -v setpriv >/dev/null") != 0) {
      why = "no setpriv";
      return {};
    }
    const std::vector<std::string> as_user = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                              "--clear-groups"};
    exe_ = (root_ / "wav2hang").string();
    fs::copy_file(kExe, exe_, fs::copy_options::overwrite_existing);
    fs::permissions(exe_, fs::perms(0755));
    const std::string cannot = cannot_run_through(as_user);
    if (!cannot.empty()) why = "nobody cannot run the program here: " + cannot;
    return as_user;
  }
};

// A signal ignored when the program started (nohup, a background job) stays ignored.
TEST_F(Endings, IgnoredSignalStaysIgnored) {
  const Recording big = recording(noise(16 << 20));
  const pid_t pid = stop_part_way(big, false, {"sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
  ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
  kill(pid, SIGHUP);
  kill(pid, SIGCONT);
  const Outcome r = finish(pid);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs::file_size(dir_ / "big.wav.hang"), big.text_size);
}

// Where a file with no name cannot be had (here /proc, through which it is
// named, is hidden), the text goes into a named temporary file: a stopping
// signal removes it, and after SIGKILL it is all that is left.
TEST_F(Endings, WithoutProcTheTemporaryFileIsNamed) {
  if (!env("WAV2HANG_SANITIZED").empty()) GTEST_SKIP() << "the sanitizers need /proc";
  if (geteuid() != 0) SKIP_FOR_WANT_OF("root, to hide /proc");
  const std::vector<std::string> no_proc = without_proc();
  const std::string why = cannot_run_through(no_proc);
  if (!why.empty()) SKIP_FOR_WANT_OF("a way to run the program without /proc: " << why);

  const Recording big = recording(noise(16 << 20));
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t pid = stop_part_way(big, true, no_proc);
    ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
    const std::vector<std::string> during = left_besides({"big.wav", "big.wav.hang"});
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(during[0].starts_with("big.wav.hang.unfinished-")) << during[0];
    kill(pid, signal);
    kill(pid, SIGCONT);
    EXPECT_EQ(finish(pid).status, 128 + signal);
    expect_old_file_or_none("big.wav.hang", true);
    EXPECT_EQ(left_besides({"big.wav", "big.wav.hang"}),
              signal == SIGKILL ? during : std::vector<std::string>{});
  }

  const std::vector<int16_t> few = {1, -2, 3};
  prepare("a.wav", few, true);
  fs::permissions(dir_ / "a.wav.hang", fs::perms(0640));
  EXPECT_EQ(run({"a.wav"}, no_proc).status, 0);
  EXPECT_EQ(read_file(dir_ / "a.wav.hang"), hang_text(8000, few));
  EXPECT_EQ(fs::status(dir_ / "a.wav.hang").permissions() & fs::perms::mask, fs::perms(0640));
  EXPECT_EQ(left_besides({"a.wav", "a.wav.hang"}), std::vector<std::string>{});
}

// Temporary names that another user planted where a run of the same
// process ID would look (as 1.8.0 named them) are left as they are and take
// nothing from the run: its own names cannot be foreseen.
TEST_F(Endings, PlantedTemporaryNamesAreNoHindrance) {
  // Takes a hundred names built from the process ID, then runs the program as the same process.
  const std::vector<std::string> take = {
      "sh", "-c",
      "for input; do :; done; taken=\"$input.hang.unfinished-$$\"; : > \"$taken\"; "
      "i=1; while [ $i -lt 100 ]; do : > \"$taken-$i\"; i=$((i + 1)); done; exec \"$0\" \"$@\""};
  std::vector<std::pair<const char*, std::vector<std::string>>> ways = {{"no name", take}};
  if (can_hide_proc()) {
    std::vector<std::string> named = without_proc();
    named.insert(named.end(), take.begin(), take.end());
    ways.emplace_back("named", named);
  }
  const std::vector<int16_t> samples = {9, -10, 11};
  for (const auto& [way, wrapper] : ways) {
    SCOPED_TRACE(way);
    prepare("a.wav", samples, true);
    const ino_t old_file = inode_of(dir_ / "a.wav.hang");
    const Outcome r = run({"a.wav"}, wrapper);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ / "a.wav.hang"), hang_text(8000, samples));
    EXPECT_NE(inode_of(dir_ / "a.wav.hang"), old_file) << "written in place, not beside";
    const std::vector<std::string> left = left_besides({"a.wav", "a.wav.hang"});
    EXPECT_EQ(left.size(), 100u);
    for (const std::string& name : left) {
      EXPECT_TRUE(name.starts_with("a.wav.hang.unfinished-")) << name;
      EXPECT_EQ(fs::file_size(dir_ / name), 0u) << name;
    }
  }
}

// A named temporary file is readable by its user alone from the moment it is
// made until it has the old file's owner and mode (here the run is killed
// just before it gets them), and its name has a random part, new each run.
TEST_F(Endings, NamedTemporaryFileIsClosedAndUnforeseeable) {
  if (!env("WAV2HANG_SANITIZED").empty()) GTEST_SKIP() << "the sanitizers need /proc";
  if (geteuid() != 0) SKIP_FOR_WANT_OF("root, to hide /proc");
  if (std::system("strace -o /dev/null true 2>/dev/null") != 0)
    SKIP_FOR_WANT_OF("strace (tools/deps test installs it)");
  std::vector<std::string> killed_at_first_mode_change = without_proc();
  const std::string why = cannot_run_through(killed_at_first_mode_change);
  if (!why.empty()) SKIP_FOR_WANT_OF("a way to run the program without /proc: " << why);
  killed_at_first_mode_change.insert(killed_at_first_mode_change.end(),
                                     {"strace", "-o", "/dev/null", "-e", "trace=fchmod", "-e",
                                      "inject=fchmod:signal=SIGKILL:when=1"});
  std::vector<std::string> names;
  for (int run = 0; run < 2; ++run) {
    prepare("a.wav", {1, 2, 3}, true);
    fs::permissions(dir_ / "a.wav.hang", fs::perms(0640));
    EXPECT_EQ(this->run({"a.wav"}, killed_at_first_mode_change).status, 128 + SIGKILL);
    const std::vector<std::string> left = left_besides({"a.wav", "a.wav.hang"});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::status(dir_ / left[0]).permissions() & fs::perms::mask, fs::perms(0600));
    const std::string suffix = left[0].substr(std::string("a.wav.hang.unfinished-").size());
    EXPECT_EQ(suffix.size(), 16u) << left[0];
    EXPECT_EQ(suffix.find_first_not_of("0123456789abcdef"), std::string::npos) << left[0];
    names.push_back(left[0]);
  }
  EXPECT_NE(names[0], names[1]);
}

// The output's folder is found once: a folder swapped for a link to another
// while the run writes (as another user could do to a folder of theirs that
// root converts in) still gets the hang file, and the other folder nothing.
TEST_F(Endings, FolderSwappedMidRunStillGetsTheOutput) {
  const Recording big = recording(noise(16 << 20));
  const std::string input = (dir_ / "big.wav").string();
  const fs::path moved = root_ / "moved", decoy = root_ / "decoy";
  for (const auto& [way, wrapper] : files_beside()) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(way + (existing ? ", existing" : ", new"));
      pid_t pid = -1;
      for (int attempt = 0; attempt < 5 && pid < 0; ++attempt) {
        prepare("big.wav", big.samples, existing);
        pid = start_and_stop_part_way(input, big.text_size, wrapper);
      }
      ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
      fs::rename(dir_, moved);
      fs::create_directory(decoy);
      fs::create_directory_symlink(decoy, dir_);
      kill(pid, SIGCONT);
      const Outcome r = finish(pid);
      fs::remove(dir_);
      fs::rename(moved, dir_);
      EXPECT_EQ(r.status, 0) << r.err;
      const fs::path hang = dir_ / "big.wav.hang";
      EXPECT_EQ(fs::exists(hang) ? fs::file_size(hang) : 0, big.text_size);
      EXPECT_TRUE(fs::is_empty(decoy)) << "the hang file went into the other folder";
      fs::remove_all(decoy);
      EXPECT_EQ(left_besides({"big.wav", "big.wav.hang"}), std::vector<std::string>{});
    }
  }
}

// Stopped while it writes a file in place (one with another name), once its
// first write there has replaced part of the old bytes, a run puts them all
// back before it ends by the signal: strace sends SIGTERM at the second
// write into the file itself, for both programs.
TEST_F(Endings, StopWhileWritingInPlacePutsTheOldBytesBack) {
  if (kQemu) GTEST_SKIP() << "strace would trace qemu, not the program";
  if (!env("WAV2HANG_SANITIZED").empty()) GTEST_SKIP() << "the sanitizers' own tracing";
  if (std::system("strace -o /dev/null -e trace=write true 2>/dev/null") != 0) {
    SKIP_FOR_WANT_OF("strace that may trace here (tools/deps test installs it)");
  }
  ASSERT_TRUE(fs::exists(kBackExe)) << "HANG2WAV_EXE names no program: " << kBackExe;
  const std::vector<int16_t> samples = noise(1 << 20);  // two writes of a MiB and more
  const std::string wav = canonical(8000, samples), text = hang_text(8000, samples);
  struct Case {
    std::string program, input, input_bytes, output;
  };
  for (const Case& c :
       {Case{kExe, "a.wav", wav, "a.wav.hang"}, Case{kBackExe, "a.hang", text, "a.hang.wav"}}) {
    SCOPED_TRACE(c.program);
    exe_ = c.program;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry);
    write_file(dir_ / c.input, c.input_bytes);
    write_file(dir_ / c.output, kOldText);
    fs::create_hard_link(dir_ / c.output, dir_ / "other name");
    const Outcome r =
        run({c.input}, {"strace", "-o", "/dev/null", "-P", (dir_ / c.output).string(), "-e",
                        "trace=write", "-e", "inject=write:signal=SIGTERM:when=2"});
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    const std::string held = read_file(dir_ / c.output);
    EXPECT_TRUE(held == kOldText) << "not the old file but " << held.size() << " bytes";
    EXPECT_TRUE(fs::equivalent(dir_ / c.output, dir_ / "other name"));
    EXPECT_EQ(left_besides({c.input, c.output, "other name"}), std::vector<std::string>{});
  }
}

// A file written in place keeps its old bytes, and the text waits, in a
// scratch file in TMPDIR: where TMPDIR leads nowhere, nothing is written.
TEST_F(Endings, ScratchFileIsInTmpdir) {
  const std::vector<int16_t> samples = {3, -4};
  for (const bool usable : {false, true}) {
    SCOPED_TRACE(usable ? "a folder" : "no folder");
    const fs::path scratch = root_ / (usable ? "scratch" : "missing");
    if (usable) fs::create_directory(scratch);
    prepare("a.wav", samples, true);
    fs::create_hard_link(dir_ / "a.wav.hang", dir_ / "other name");
    const Outcome r = run({"a.wav"}, {"env", "TMPDIR=" + scratch.string()});
    EXPECT_EQ(r.status, usable ? 0 : 3) << r.err;
    EXPECT_EQ(read_file(dir_ / "other name"), usable ? hang_text(8000, samples) : kOldText);
    EXPECT_TRUE(fs::equivalent(dir_ / "a.wav.hang", dir_ / "other name"));
    if (usable) {
      EXPECT_TRUE(fs::is_empty(scratch));
    }
  }
}

// Names near the file system's 255-byte limit: where the hang name fits but
// no temporary name beside it does, the text is written in place; a hang
// name too long to exist is status 3.
TEST_F(Endings, NamesNearTheLengthLimit) {
  const std::vector<int16_t> samples = {8, -9};
  const std::string fits = std::string(240, 'n') + ".wav";      // its hang name: 249 bytes
  const std::string too_long = std::string(247, 'n') + ".wav";  // its hang name: 256 bytes
  prepare(fits, samples, true);
  const Outcome r = run({fits});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / (fits + ".hang")), hang_text(8000, samples));
  EXPECT_EQ(left_besides({fits, fits + ".hang"}), std::vector<std::string>{});

  prepare(too_long, samples, false);
  const Outcome refused = run({too_long});
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.err, "nem irhato: `" + too_long + ".hang`\n");
  EXPECT_EQ(left_besides({too_long}), std::vector<std::string>{});
}

// A file size limit as a shell sets it, with SIGXFSZ at its default action,
// stops the write part way through, whichever file the text goes into: one
// beside the hang file, or the hang file itself in a folder closed to new
// files. Status 3, the old file or none, and nothing else left.
TEST_F(Endings, FileSizeLimitIsStatus3AndKeepsTheOldFile) {
  const std::vector<std::string> limit = {"sh", "-c", "ulimit -f 64; exec \"$0\" \"$@\""};
  for (const auto& [way, wrapper] : files_beside()) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(way + (existing ? ", existing" : ", new"));
      prepare("a.wav", noise(100000), existing);
      std::vector<std::string> limited = wrapper;
      limited.insert(limited.end(), limit.begin(), limit.end());
      const Outcome r = run({"a.wav"}, limited);
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.err, "nem irhato: `a.wav.hang`\n");
      expect_old_file_or_none("a.wav.hang", existing);
      EXPECT_EQ(left_besides({"a.wav", "a.wav.hang"}), std::vector<std::string>{});
    }
  }

  // Written in place: a name too long for any temporary name beside it,
  // then a folder closed to new files.
  const std::string long_name = std::string(240, 'n') + ".wav";
  prepare(long_name, noise(100000), true);
  const Outcome long_run = run({long_name}, limit);
  EXPECT_EQ(long_run.status, 3);
  expect_old_file_or_none(long_name + ".hang", true);
  EXPECT_EQ(left_besides({long_name, long_name + ".hang"}), std::vector<std::string>{});

  std::string why;
  std::vector<std::string> in_place = as_unprivileged(why);
  if (!why.empty()) SKIP_FOR_WANT_OF(why);
  in_place.insert(in_place.end(), limit.begin(), limit.end());
  prepare("a.wav", noise(100000), true);
  fs::permissions(dir_ / "a.wav.hang", fs::perms(0666));
  fs::permissions(dir_, fs::perms(0555));
  const Outcome r = run({"a.wav"}, in_place);
  fs::permissions(dir_, fs::perms(0755));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "nem irhato: `a.wav.hang`\n");
  expect_old_file_or_none("a.wav.hang", true);
  EXPECT_EQ(left_besides({"a.wav", "a.wav.hang"}), std::vector<std::string>{});
}

// A rewrite replaces the text but keeps what the user set up around it.
TEST_F(Endings, RewriteKeepsModeLinksAndHardLinks) {
  const std::vector<int16_t> samples = {1, -2, 3};
  const std::string text = hang_text(8000, samples);
  const auto mode = [](const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
  };
  prepare("a.wav", samples, true);
  fs::permissions(dir_ / "a.wav.hang", fs::perms(0640));
  EXPECT_EQ(run({"a.wav"}).status, 0);
  EXPECT_EQ(read_file(dir_ / "a.wav.hang"), text);
  EXPECT_EQ(mode(dir_ / "a.wav.hang"), fs::perms(0640));
  EXPECT_EQ(left_besides({"a.wav", "a.wav.hang"}), std::vector<std::string>{});

  // A new hang file gets 0666 less the umask, as from fopen.
  for (const auto& [umask, expected] : {std::pair{"022", 0644}, {"027", 0640}, {"0", 0666}}) {
    prepare("a.wav", samples, false);
    EXPECT_EQ(
        run({"a.wav"}, {"sh", "-c", std::string("umask ") + umask + "; exec \"$0\" \"$@\""}).status,
        0);
    EXPECT_EQ(mode(dir_ / "a.wav.hang"), fs::perms(expected)) << "umask " << umask;
  }

  // Written through a symbolic link into another folder, which stays: the
  // target is replaced beside itself, keeping its mode.
  prepare("a.wav", samples, false);
  const fs::path other = root_ / "other";
  fs::create_directory(other);
  write_file(other / "target", kOldText);
  fs::permissions(other / "target", fs::perms(0640));
  fs::create_symlink("../other/target", dir_ / "a.wav.hang");
  const ino_t old_target = inode_of(other / "target");
  EXPECT_EQ(run({"a.wav"}).status, 0);
  EXPECT_EQ(fs::read_symlink(dir_ / "a.wav.hang"), fs::path("../other/target"));
  EXPECT_EQ(read_file(other / "target"), text);
  EXPECT_NE(inode_of(other / "target"), old_target) << "written in place, not beside";
  EXPECT_EQ(mode(other / "target"), fs::perms(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);

  // A link that leads nowhere yet: the file it names is made, the link stays.
  fs::remove(other / "target");
  EXPECT_EQ(run({"a.wav"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "a.wav.hang"));
  EXPECT_EQ(read_file(other / "target"), text);

  // Rewritten by root, a user's hang file stays the user's.
  if (geteuid() == 0) {
    prepare("a.wav", samples, true);
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown((dir_ / "a.wav.hang").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_EQ(run({"a.wav"}).status, 0);
    struct stat after {};
    stat((dir_ / "a.wav.hang").c_str(), &after);
    EXPECT_EQ(after.st_uid, nobody->pw_uid);
    EXPECT_EQ(after.st_gid, nobody->pw_gid);
  }

  // Every name of a file with two sees the new text.
  prepare("a.wav", samples, true);
  fs::create_hard_link(dir_ / "a.wav.hang", dir_ / "other name");
  EXPECT_EQ(run({"a.wav"}).status, 0);
  EXPECT_EQ(read_file(dir_ / "a.wav.hang"), text);
  EXPECT_EQ(read_file(dir_ / "other name"), text);
  EXPECT_EQ(fs::hard_link_count(dir_ / "a.wav.hang"), 2u);
}

// A link in a sticky, world-writable folder (as /tmp is) that someone else
// owns is refused as an open of it would be (Linux's protected_symlinks):
// status 3, and the file it leads to untouched. As root, the setting is
// turned on for the test where it is off, and put back after.
TEST_F(Endings, ProtectedSymlinkIsRefused) {
  if (geteuid() != 0) SKIP_FOR_WANT_OF("root, for a link of another user's");
  const char* setting = "/proc/sys/fs/protected_symlinks";
  const std::string was = read_file(setting);
  if (was != "1\n") write_file(setting, "1\n");
  if (read_file(setting) != "1\n") SKIP_FOR_WANT_OF("a protected_symlinks that can be turned on");
  fs::permissions(dir_, fs::perms(01777));
  const std::vector<int16_t> samples = {1, 2};
  prepare("a.wav", samples, false);
  write_file(root_ / "target", kOldText);
  fs::create_symlink(root_ / "target", dir_ / "a.wav.hang");
  const struct passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(lchown((dir_ / "a.wav.hang").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const Outcome r = run({"a.wav"});
  if (was != "1\n") write_file(setting, was);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "nem irhato: `a.wav.hang`\n");
  EXPECT_EQ(read_file(root_ / "target"), kOldText);
  EXPECT_TRUE(fs::is_symlink(dir_ / "a.wav.hang"));
  EXPECT_EQ(left_besides({"a.wav", "a.wav.hang"}), std::vector<std::string>{});
}

// A folder closed to new files still lets a writable hang file be rewritten.
TEST_F(Endings, FolderClosedToNewFilesStillRewritesTheHangFile) {
  std::string why;
  const std::vector<std::string> as_user = as_unprivileged(why);
  if (!why.empty()) SKIP_FOR_WANT_OF(why);
  const std::vector<int16_t> samples = {4, -5, 6};
  prepare("a.wav", samples, true);
  fs::permissions(dir_ / "a.wav.hang", fs::perms(0666));
  fs::permissions(dir_, fs::perms(0555));
  const Outcome r = run({"a.wav"}, as_user);
  fs::permissions(dir_, fs::perms(0755));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "a.wav.hang"), hang_text(8000, samples));
  EXPECT_EQ(left_besides({"a.wav", "a.wav.hang"}), std::vector<std::string>{});
}

// Standard output that loses what was printed is status 5; the hang file stays whole.
TEST_F(Endings, UnwritableStandardOutputIsStatus5) {
  const std::vector<int16_t> samples = {7, -8};
  for (Output output : {Output::kDevFull, Output::kClosed}) {
    SCOPED_TRACE(output == Output::kDevFull ? "/dev/full" : "closed");
    prepare("a.wav", samples, false);
    const Outcome r = run({"a.wav"}, {}, output);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Hiba kiiraskor\n");
    EXPECT_EQ(read_file(dir_ / "a.wav.hang"), hang_text(8000, samples));
  }
  // A run that fails anyway keeps its own status.
  write_file(dir_ / "stereo.wav", canonical(8000, samples, 1, 2));
  EXPECT_EQ(run({"stereo.wav"}, {}, Output::kDevFull).status, 4);
}

// A recording of more samples than the run's address space could hold
// converts whole, from a file and from a pipe: no memory grows with it.
TEST_F(Endings, MoreSamplesThanTheAddressSpaceHoldsConvert) {
  if (!env("WAV2HANG_SANITIZED").empty()) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  }
  if (kQemu)
    GTEST_SKIP() << "qemu-user reserves the guest's address space: the limit would meet qemu";
  const std::vector<std::string> limited = {"sh", "-c", "ulimit -v 100000; exec \"$0\" \"$@\""};
  const uint32_t announced = 128u << 20;  // 64 Mi samples, 128 MiB
  const std::string header = canonical_announcing(announced, "");
  const std::string summary = header_text(header, 8000, 1, 16, 1, announced / 2);
  std::string zeros = "8000\n";
  for (uint32_t i = 0; i < announced / 2; ++i) zeros += "0 ";

  // A sparse file of silence.
  write_file(dir_ / "big.wav", header);
  fs::resize_file(dir_ / "big.wav", header.size() + announced);
  Outcome r = run({"big.wav"}, limited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, summary + "big.wav.hang");
  EXPECT_TRUE(read_file(dir_ / "big.wav.hang") == zeros) << "not the text of the silence";
  fs::remove(dir_ / "big.wav");
  fs::remove(dir_ / "big.wav.hang");

  // The same through a pipe, a megabyte at a time.
  const fs::path pipe = dir_ / "pipe.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string megabyte(1 << 20, '\0');
  uint32_t sent = 0;
  PipeFeeder feeder(pipe, [&] { return sent++ == 0 ? header : sent <= 129 ? megabyte : ""; });
  r = run({"pipe.wav"}, limited);
  feeder.stop();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, summary + "pipe.wav.hang");
  EXPECT_TRUE(read_file(dir_ / "pipe.wav.hang") == zeros) << "not the text of the silence";
}

}  // namespace
