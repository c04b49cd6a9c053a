// Every way a run can end leaves the truth behind: the hang file's path holds
// the old file, no file, or the whole new one; a failure is one line on
// standard error and its own status, never a crash or a success.
#include <sys/resource.h>

#include <chrono>

#include "e2e.h"

namespace {

using namespace e2e;
using namespace wav_files;

// Samples that make a large hang file quickly: full-scale noise.
std::vector<int16_t> noise(size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = int16_t(uint32_t(i + 1) * 2654435761u >> 16);
  return samples;
}

const std::string kOldText = "an old hang file";

class Endings : public LinuxConverter {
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

  // Starts a conversion of `name` and stops it (SIGSTOP) once a file it
  // writes has passed a megabyte. -1 if the run ended first.
  pid_t start_and_stop_part_way(const std::string& name,
                                const std::vector<std::string>& wrapper = {}) {
    const pid_t pid = start({name}, wrapper);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      for (const std::string& written : left_besides({name})) {
        std::error_code error;
        if (fs::file_size(dir_ / written, error) > (1u << 20) && !error) {
          kill(pid, SIGSTOP);
          return pid;
        }
      }
      if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
      usleep(100);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  // Converts big.wav, made of `samples`, and stops it part way; a run that
  // finished first is tried again, as it shows nothing.
  pid_t stop_part_way(const std::vector<int16_t>& samples, bool existing,
                      const std::vector<std::string>& wrapper = {}) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      prepare("big.wav", samples, existing);
      const pid_t pid = start_and_stop_part_way("big.wav", wrapper);
      if (pid > 0) return pid;
    }
    return -1;
  }
};

// Stopped part way by a signal, on a new and on an existing hang file.
TEST_F(Endings, StoppedRunLeavesTheOldFileOrNone) {
  const std::vector<int16_t> samples = noise(16 << 20);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (existing ? ", existing" : ", new"));
      prepare("big.wav", samples, existing);
      const pid_t pid = stop_part_way(samples, existing);
      ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
      kill(pid, signal);
      kill(pid, SIGCONT);
      const Outcome r = finish(pid);
      EXPECT_EQ(r.status, 128 + signal);
      expect_old_file_or_none("big.wav.hang", existing);
      std::vector<std::string> left = left_besides({"big.wav", "big.wav.hang"});
      if (signal == SIGKILL) {
        // Nothing can clean up after SIGKILL: at most the temporary file stays.
        EXPECT_LE(left.size(), 1u);
        if (!left.empty()) {
          EXPECT_TRUE(left[0].starts_with("big.wav.hang.unfinished-")) << left[0];
        }
      } else {
        EXPECT_EQ(left, std::vector<std::string>{});
      }
    }
  }
}

// A signal ignored when the program started (nohup, a background job) stays ignored.
TEST_F(Endings, IgnoredSignalStaysIgnored) {
  const std::vector<int16_t> samples = noise(16 << 20);
  const pid_t pid = stop_part_way(samples, false, {"sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
  ASSERT_GT(pid, 0) << "every run finished before it could be stopped";
  kill(pid, SIGHUP);
  kill(pid, SIGCONT);
  const Outcome r = finish(pid);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs::file_size(dir_ / "big.wav.hang"), hang_text(8000, samples).size());
}

// A file size limit as a shell sets it, with SIGXFSZ at its default action.
TEST_F(Endings, FileSizeLimitIsStatus3AndKeepsTheOldFile) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing" : "new");
    prepare("a.wav", noise(100000), existing);
    const Outcome r = run({"a.wav"}, {"sh", "-c", "ulimit -f 64; exec \"$0\" \"$@\""});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "nem irhato: `a.wav.hang`\n");
    expect_old_file_or_none("a.wav.hang", existing);
    EXPECT_EQ(left_besides({"a.wav", "a.wav.hang"}), std::vector<std::string>{});
  }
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

  // Written through a symbolic link, which stays.
  prepare("a.wav", samples, false);
  write_file(dir_ / "target", kOldText);
  fs::create_symlink("target", dir_ / "a.wav.hang");
  EXPECT_EQ(run({"a.wav"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "a.wav.hang"));
  EXPECT_EQ(read_file(dir_ / "target"), text);

  // Every name of a file with two sees the new text.
  prepare("a.wav", samples, true);
  fs::create_hard_link(dir_ / "a.wav.hang", dir_ / "other name");
  EXPECT_EQ(run({"a.wav"}).status, 0);
  EXPECT_EQ(read_file(dir_ / "a.wav.hang"), text);
  EXPECT_EQ(read_file(dir_ / "other name"), text);
  EXPECT_EQ(fs::hard_link_count(dir_ / "a.wav.hang"), 2u);
}

// A folder closed to new files still lets a writable hang file be rewritten.
// Root passes every permission check, so root runs the case as nobody, with a
// copy of the program that nobody can reach: the build folder may be closed
// to other users.
TEST_F(Endings, FolderClosedToNewFilesStillRewritesTheHangFile) {
  std::vector<std::string> as_user;
  fs::permissions(root_, fs::perms(0755));
  if (geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
    as_user = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    exe_ = (root_ / "wav2hang").string();
    fs::copy_file(kExe, exe_);
    fs::permissions(exe_, fs::perms(0755));
    const Outcome usage = run({}, as_user);
    if (usage.status != 1) GTEST_SKIP() << "nobody cannot run the program here: " << usage.err;
  }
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

// Samples that do not fit in the address space end the run with status 7
// after the summary, from a file and from a pipe, and leave no hang file.
TEST_F(Endings, TooLittleMemoryIsStatus7) {
  if (!env("WAV2HANG_SANITIZED").empty()) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  }
  if (kQemu)
    GTEST_SKIP() << "qemu-user reserves the guest's address space: the limit would meet qemu";
  const std::vector<std::string> limited = {"sh", "-c", "ulimit -v 300000; exec \"$0\" \"$@\""};
  const uint32_t announced = 1u << 30;
  const std::string header = canonical_announcing(announced, "");
  const std::string summary = header_text(header, 8000, 1, 16, 1, announced / 2);

  // A sparse file that holds all it announces.
  write_file(dir_ / "big.wav", header);
  fs::resize_file(dir_ / "big.wav", header.size() + announced);
  Outcome r = run({"big.wav"}, limited);
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, "Nincs eleg memoria\n");
  EXPECT_EQ(r.out, summary);
  EXPECT_EQ(left_besides({"big.wav"}), std::vector<std::string>{});
  fs::remove(dir_ / "big.wav");

  // A pipe that sends more than the limit lets its storage grow to.
  const fs::path pipe = dir_ / "pipe.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string megabyte(1 << 20, '\x11');
  int sent = 0;
  PipeFeeder feeder(pipe, [&] { return sent++ == 0 ? header : sent <= 401 ? megabyte : ""; });
  r = run({"pipe.wav"}, limited);
  feeder.stop();
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, "Nincs eleg memoria\n");
  EXPECT_EQ(r.out, summary);
  EXPECT_EQ(left_besides({"pipe.wav"}), std::vector<std::string>{});
}

// A 32-bit program cannot address the samples of a file that holds 2.5 GiB
// of them: status 7, without asking for the memory.
TEST_F(Endings, SamplesBeyondA32BitAddressSpaceAreStatus7) {
  if (env("WAV2HANG_BITS") != "32") GTEST_SKIP() << "a 64-bit program can address these samples";
  const uint32_t announced = 0xa0000000;
  const std::string header = canonical_announcing(announced, "");
  write_file(dir_ / "big.wav", header);
  fs::resize_file(dir_ / "big.wav", header.size() + announced);  // sparse
  const Outcome r = run_measured({"big.wav"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, "Nincs eleg memoria\n");
  EXPECT_EQ(r.out, header_text(header, 8000, 1, 16, 1, announced / 2));
  EXPECT_LT(r.peak_kib, 64 * 1024);
  EXPECT_EQ(left_besides({"big.wav"}), std::vector<std::string>{});
}

}  // namespace
