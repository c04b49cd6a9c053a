// Each write of a run, in turn, stopped by a signal (each that ends a
// process by default) or failed as on a full disk (strace injects it at
// exactly that write), through every kind of path the output can have: a
// new file, a file of its own, a symbolic link into another folder, a chain
// of two links, a hard link, and a name too long for any temporary name
// beside it. After each, the path's target holds its old bytes, nothing
// where there was nothing, or the whole new file; the links are the links
// they were; nothing new is left in either folder. Written in place (a hard
// link, a long name), only SIGKILL may cut the file.
#include <sys/resource.h>
#include <sys/stat.h>

#include "e2e.h"

namespace {

using namespace e2e;

// Old bytes that take several writes to keep and to put back.
std::string old_bytes() {
  std::string bytes;
  for (int line = 0; bytes.size() < 150000; ++line)
    bytes += "old line " + std::to_string(line) + "\n";
  return bytes;
}

enum class Kind { kNew, kOwnFile, kLinkElsewhere, kChainOfTwo, kHardLink, kLongName };

struct PathKind {
  Kind kind;
  const char* name;
  bool in_place;  // written in place, where SIGKILL can cut it
};

constexpr PathKind kKinds[] = {
    {Kind::kNew, "new file", false},
    {Kind::kOwnFile, "file of its own", false},
    {Kind::kLinkElsewhere, "symbolic link into another folder", false},
    {Kind::kChainOfTwo, "chain of two links", false},
    {Kind::kHardLink, "hard link", true},
    {Kind::kLongName, "name too long for a temporary name", true},
};

struct Injection {
  const char* name;
  std::string strace_option;  // what happens to the chosen write
  int signal;                 // 0 for a failed write
  bool twice = false;  // the write after it fails too: the first of putting back the old bytes
};

// Every signal that ends a process by default and can be caught, but those
// of a fault in the program, is a stop to be undone.
const Injection kInjections[] = {
    {"SIGKILL", "signal=SIGKILL", SIGKILL},
    {"SIGTERM", "signal=SIGTERM", SIGTERM},
    {"SIGINT", "signal=SIGINT", SIGINT},
    {"SIGHUP", "signal=SIGHUP", SIGHUP},
    {"SIGQUIT", "signal=SIGQUIT", SIGQUIT},
    {"SIGUSR1", "signal=SIGUSR1", SIGUSR1},
    {"SIGUSR2", "signal=SIGUSR2", SIGUSR2},
    {"SIGALRM", "signal=SIGALRM", SIGALRM},
    {"SIGVTALRM", "signal=SIGVTALRM", SIGVTALRM},
    {"SIGPROF", "signal=SIGPROF", SIGPROF},
    {"SIGXCPU", "signal=SIGXCPU", SIGXCPU},
    {"SIGPWR", "signal=SIGPWR", SIGPWR},
    {"ENOSPC", "error=ENOSPC", 0},
    {"ENOSPC twice in a row", "error=ENOSPC", 0, true},
};

struct Program {
  const char* name;
  std::string exe, extension, output_extension;
};

class EveryWrite : public Converter {
 protected:
  void SetUp() override {
    if (kWine || kQemu) GTEST_SKIP() << "strace counts the host's writes, not those of the program";
    if (!env("WAV2HANG_SANITIZED").empty()) GTEST_SKIP() << "the sanitizers' own tracing";
    if (std::system("strace -o /dev/null -e trace=write true 2>/dev/null") != 0) {
      SKIP_FOR_WANT_OF("strace that may trace here (tools/deps test installs it)");
    }
    Converter::SetUp();
    // SIGQUIT and SIGXCPU dump a core by default: none in the folders checked.
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    elsewhere_ = root_ / "elsewhere";
    trace_ = root_ / "trace";
  }

  // Makes the input and, as `kind` says, what its output path is beforehand.
  void prepare(const PathKind& kind, const std::string& input, const std::string& bytes) {
    for (const fs::path& folder : {dir_, elsewhere_}) {
      fs::remove_all(folder);
      fs::create_directory(folder);
    }
    write_file(dir_ / input, bytes);
    const fs::path output = dir_ / output_name_;
    const fs::path target = elsewhere_ / "target";
    switch (kind.kind) {
      case Kind::kNew:
        break;
      case Kind::kOwnFile:
      case Kind::kLongName:
        write_file(output, old_);
        break;
      case Kind::kLinkElsewhere:
        write_file(target, old_);
        fs::create_symlink("../elsewhere/target", output);
        break;
      case Kind::kChainOfTwo:
        write_file(target, old_);
        fs::create_symlink("target", elsewhere_ / "link");
        fs::create_symlink("../elsewhere/link", output);
        break;
      case Kind::kHardLink:
        write_file(target, old_);
        fs::create_hard_link(target, output);
        break;
    }
    if (kind.kind != Kind::kNew) fs::permissions(target_of(kind), fs::perms(0640));
  }

  fs::path target_of(const PathKind& kind) const {
    const bool linked = kind.kind == Kind::kLinkElsewhere || kind.kind == Kind::kChainOfTwo ||
                        kind.kind == Kind::kHardLink;
    return linked ? elsewhere_ / "target" : dir_ / output_name_;
  }

  // Runs the program under strace, which writes its trace to `trace`.
  Outcome traced(const std::string& input, const std::vector<std::string>& strace_words) {
    std::vector<std::string> wrapper = {"timeout", "60", "strace", "-o", trace_.string()};
    wrapper.insert(wrapper.end(), strace_words.begin(), strace_words.end());
    return run({input}, wrapper);
  }

  // The writes that a whole run makes.
  int count_writes(const std::string& input) {
    const Outcome r = traced(input, {"-e", "trace=write"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream trace(read_file(trace_));
    int writes = 0;
    for (std::string line; std::getline(trace, line);) writes += line.starts_with("write(");
    return writes;
  }

  // What must hold after any run on a path of `kind`.
  void expect_links_kept_and_nothing_left(const PathKind& kind, const std::string& input) {
    const fs::path output = dir_ / output_name_;
    switch (kind.kind) {
      case Kind::kLinkElsewhere:
        EXPECT_TRUE(fs::is_symlink(output) &&
                    fs::read_symlink(output) == fs::path("../elsewhere/target"));
        break;
      case Kind::kChainOfTwo:
        EXPECT_TRUE(fs::is_symlink(output) &&
                    fs::read_symlink(output) == fs::path("../elsewhere/link"));
        EXPECT_TRUE(fs::is_symlink(elsewhere_ / "link") &&
                    fs::read_symlink(elsewhere_ / "link") == fs::path("target"));
        break;
      case Kind::kHardLink:
        EXPECT_TRUE(fs::equivalent(output, elsewhere_ / "target"));
        EXPECT_EQ(fs::hard_link_count(output), 2u);
        break;
      default:
        break;
    }
    std::vector<std::string> left = left_besides({input, output_name_});
    for (const fs::directory_entry& entry : fs::directory_iterator(elsewhere_)) {
      const std::string name = entry.path().filename().string();
      if (name != "target" && name != "link") left.push_back("elsewhere/" + name);
    }
    EXPECT_EQ(left, std::vector<std::string>{});
  }

  // The target holds its old bytes (nothing, for a new file) or the whole `text`.
  void expect_old_or_whole(const PathKind& kind, const std::string& text) {
    const fs::path target = target_of(kind);
    if (kind.kind == Kind::kNew && !fs::exists(target)) return;
    const std::string held = read_file(target);
    EXPECT_TRUE(held == text || (kind.kind != Kind::kNew && held == old_))
        << held.size() << " bytes, neither the old " << old_.size() << " nor the whole "
        << text.size();
  }

  void run_every_write(const Program& program, const std::string& input_bytes,
                       const std::string& text) {
    exe_ = program.exe;
    for (const PathKind& kind : kKinds) {
      SCOPED_TRACE(std::string(program.name) + ", " + kind.name);
      const std::string stem = kind.kind == Kind::kLongName ? std::string(240, 'n') : "in";
      const std::string input = stem + program.extension;
      output_name_ = input + program.output_extension;
      prepare(kind, input, input_bytes);
      const int writes = count_writes(input);
      ASSERT_GE(writes, 4);
      EXPECT_TRUE(read_file(target_of(kind)) == text);
      if (kind.kind != Kind::kNew) {
        EXPECT_EQ(fs::status(target_of(kind)).permissions() & fs::perms::mask, fs::perms(0640));
      }
      expect_links_kept_and_nothing_left(kind, input);
      for (const Injection& injection : kInjections) {
        bool said_lost = false;
        for (int n = 1; n <= writes; ++n) {
          SCOPED_TRACE(std::string(injection.name) + " at write " + std::to_string(n) + " of " +
                       std::to_string(writes));
          prepare(kind, input, input_bytes);
          const std::string when =
              std::to_string(n) + (injection.twice ? ".." + std::to_string(n + 1) : "");
          const Outcome r =
              traced(input, {"-e", "trace=write", "-e",
                             "inject=write:" + injection.strace_option + ":when=" + when});
          // Where the old bytes could not go back either, the message says so.
          const bool lost =
              r.err == "nem irhato, es a regi tartalma sem allt vissza: `" + output_name_ + "`\n";
          said_lost = said_lost || lost;
          if (injection.signal != 0) {
            EXPECT_EQ(r.status, 128 + injection.signal);
          } else {
            // A failed print is status 5 once the file is whole; a failed write to the file, 3.
            EXPECT_TRUE(r.status == 3 || r.status == 5) << r.status << ": " << r.err;
            if (r.status == 5) {
              EXPECT_TRUE(read_file(target_of(kind)) == text);
            } else {
              // A second failure may meet the message itself.
              const bool said = r.err == "nem irhato: `" + output_name_ + "`\n";
              EXPECT_TRUE(lost || said || (injection.twice && r.err.empty())) << r.err;
            }
          }
          const bool may_be_cut = kind.in_place && (injection.signal == SIGKILL || lost);
          if (!may_be_cut) expect_old_or_whole(kind, text);
          expect_links_kept_and_nothing_left(kind, input);
          if (HasFailure()) return;
        }
        // Written in place, a second failure meets the putting back, and says so.
        EXPECT_EQ(said_lost, kind.in_place && injection.twice) << injection.name;
      }
    }
  }

  fs::path elsewhere_;
  fs::path trace_;
  std::string output_name_;
  const std::string old_ = old_bytes();
};

TEST_F(EveryWrite, Wav2hang) {
  const std::vector<int16_t> samples = noise(200000);
  run_every_write({"wav2hang", kExe, ".wav", ".hang"}, canonical(8000, samples),
                  hang_text(8000, samples));
}

TEST_F(EveryWrite, Hang2wav) {
  ASSERT_TRUE(fs::exists(kBackExe)) << "HANG2WAV_EXE names no program: " << kBackExe;
  const std::vector<int16_t> samples = noise(200000);
  run_every_write({"hang2wav", kBackExe, ".hang", ".wav"}, hang_text(8000, samples),
                  canonical(8000, samples));
}

}  // namespace
