// What others do to an output's folders and names while a run writes, and
// what a stop at the worst moment leaves: a folder swapped for a link to a
// folder of root's, an output removed between the run's look and its open,
// a link planted where a temporary file is to be made. A run touches only
// what it made, through the folders it started in, and leaves no file that
// was not there. strace holds a run at the chosen call (delay_enter), or
// stops it there, the call picked by the file it names (-P), so that no
// count of the run's other calls matters.
#include <sys/mount.h>
#include <sys/syscall.h>

#include <chrono>
#include <optional>

#include "e2e.h"

namespace {

using namespace e2e;

// How long strace holds a run at the chosen call: ample for the test to act meanwhile.
const std::string kHold = "delay_enter=1000000";

// Words that run what follows them under strace, which writes to `trace`
// the calls of `syscall` that name `path` or a descriptor open on it, and
// does `injection` (an inject= action with its when=, if any) to them.
std::vector<std::string> traced(const fs::path& path, const std::string& syscall,
                                const std::string& injection, const fs::path& trace = "/dev/null") {
  std::vector<std::string> words = {"strace",      "-o", trace.string(),    "-P",
                                    path.string(), "-e", "trace=" + syscall};
  if (!injection.empty()) words.insert(words.end(), {"-e", "inject=" + syscall + ":" + injection});
  return words;
}

// `words`, then those that run what follows as `user`.
std::vector<std::string> then_as(std::vector<std::string> words, uid_t user) {
  const std::vector<std::string> as = as_user(user);
  words.insert(words.end(), as.begin(), as.end());
  return words;
}

// True once `pid` has ended, which is left for waitpid to reap.
bool ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Waits until `ready` holds, or `pid` has ended (then says whether it holds).
template <typename Ready>
bool wait_until(pid_t pid, Ready ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (ended(pid) || std::chrono::steady_clock::now() > give_up) return ready();
    usleep(500);
  }
  return true;
}

// Does `action` as `user` (its own id its one group), in a child of its
// own: only system calls, as after a fork of a process with threads.
template <typename Action>
bool as_other(uid_t user, Action action) {
  const pid_t child = fork();
  if (child == 0) {
    const bool became = syscall(SYS_setgroups, 0, nullptr) == 0 &&
                        syscall(SYS_setresgid, user, user, user) == 0 &&
                        syscall(SYS_setresuid, user, user, user) == 0;
    _exit(became && action() ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process that `pid` started, or -1.
pid_t child_of(pid_t pid) {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream after_name(line.substr(line.rfind(')') + 1));
    char state;
    pid_t parent;
    if (after_name >> state >> parent && parent == pid) return std::stoi(entry.path().filename());
  }
  return -1;
}

// `pid` and every process it started, and they started.
std::vector<pid_t> process_tree(pid_t pid) {
  std::vector<pid_t> tree = {pid};
  for (pid_t child = child_of(pid); child > 0; child = child_of(child)) tree.push_back(child);
  return tree;
}

// Whether a process under `pid` is in the system call `number` (as strace
// holds it there) and `match` takes its process and the words of
// /proc/PID/syscall: the number, then the arguments in hexadecimal.
template <typename Match>
bool held_in(pid_t pid, long number, Match match) {
  for (pid_t process : process_tree(pid)) {
    std::ifstream call("/proc/" + std::to_string(process) + "/syscall");
    std::vector<std::string> words;
    for (std::string word; call >> word;) words.push_back(word);
    if (words.size() > 3 && words[0] == std::to_string(number) && match(process, words)) {
      return true;
    }
  }
  return false;
}

// Whether a process under `pid` is held entering openat of `name`.
bool held_opening(pid_t pid, const std::string& name) {
  return held_in(pid, SYS_openat, [&](pid_t process, const std::vector<std::string>& words) {
    const int memory = open(("/proc/" + std::to_string(process) + "/mem").c_str(), O_RDONLY);
    if (memory < 0) return false;
    char path[4096] = {};
    const ssize_t got =
        pread(memory, path, sizeof path - 1, off_t(std::stoull(words[2], nullptr, 16)));
    close(memory);
    return got > 0 && path == name;
  });
}

// Whether a process under `pid` is held entering a write into `file`.
bool held_writing(pid_t pid, const fs::path& file) {
  return held_in(pid, SYS_write, [&](pid_t process, const std::vector<std::string>& words) {
    const std::string fd = std::to_string(std::stoull(words[1], nullptr, 16));
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(process) + "/fd/" + fd, error) == file;
  });
}

void own(const fs::path& path, uid_t user, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A folder of `user`'s, made anew.
void make_folder(const fs::path& path, uid_t user) {
  fs::remove_all(path);
  fs::create_directory(path);
  own(path, user, 0755);
}

// What stays in a folder: its names.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kRootsOwn = "root's own settings\n";

struct Program {
  std::string name, exe, input_extension, output_extension, input, output;
};

class WriterRaces : public Converter {
 protected:
  void SetUp() override {
    if (kWine || kQemu) GTEST_SKIP() << "strace would trace Wine or qemu, not the program";
    if (!env("WAV2HANG_SANITIZED").empty()) GTEST_SKIP() << "the sanitizers need /proc";
    if (geteuid() != 0) SKIP_FOR_WANT_OF("root, for other users' folders and mounts");
    if (std::system("strace -o /dev/null -e trace=write true 2>/dev/null") != 0 ||
        std::system("command -v setpriv >/dev/null") != 0) {
      SKIP_FOR_WANT_OF("strace and setpriv (tools/deps test installs them)");
    }
    Converter::SetUp();
    fs::permissions(root_, fs::perms(0755));
    other_ = unused_id(40000);
    mine_ = root_ / "private";
  }

  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    Converter::TearDown();
  }

  // Both programs, each copied where any user can run it, with an input of a
  // few MiB and the output it gives.
  std::vector<Program> programs() {
    const std::vector<int16_t> samples = noise(1 << 20);
    const std::string wav = canonical(8000, samples), text = hang_text(8000, samples);
    std::vector<Program> list = {{"wav2hang", kExe, ".wav", ".hang", wav, text},
                                 {"hang2wav", kBackExe, ".hang", ".wav", text, wav}};
    for (Program& program : list) program.exe = runnable_copy(program.exe, root_);
    return list;
  }

  // A folder of root's that no one else may enter, holding a file of root's.
  void make_roots_folder() {
    fs::remove_all(mine_);
    fs::create_directory(mine_);
    fs::permissions(mine_, fs::perms(0700));
    write_file(mine_ / "victim.conf", kRootsOwn);
  }

  // What root's folder holds is what it held.
  void expect_roots_folder_untouched() {
    EXPECT_EQ(names_in(mine_), std::vector<std::string>{"victim.conf"}) << "in root's folder";
    EXPECT_EQ(read_file(mine_ / "victim.conf"), kRootsOwn);
  }

  // The other user puts `folder` aside as `aside` and a link to root's folder in its place.
  bool swap_for_link(const fs::path& folder, const fs::path& aside) {
    const std::string from = folder.string(), to = aside.string(), link = mine_.string();
    return as_other(other_, [&] {
      return rename(from.c_str(), to.c_str()) == 0 && symlink(link.c_str(), from.c_str()) == 0;
    });
  }

  uid_t other_ = 0;   // a user that root's runs must not serve
  fs::path mine_;     // root's folder, which that user may not enter
  fs::path mounted_;  // a tmpfs mounted for the test, unmounted at its end
};

// A link to nothing leads into a folder of another user's. While root's run
// writes the file it made there (the text waited in a scratch file), that
// user puts the folder aside and a link to a folder of root's in its place.
// The run fails (a full disk) or is stopped (SIGINT): it removes the file it
// made, from the folder it made it in, and nothing of root's.
TEST_F(WriterRaces, FailedRunRemovesOnlyTheFileItMadeThroughASwappedFolder) {
  struct Case {
    const char* name;
    bool full_disk;
    int signal;  // sent once the folder is swapped, or none
  };
  const Case cases[] = {{"a full disk", true, 0}, {"SIGINT", false, SIGINT}};
  const fs::path shared = root_ / "shared", folder = shared / "d", aside = shared / "d.old";
  for (const Program& program : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(program.name + ", " + c.name);
      exe_ = program.exe;
      fs::remove_all(dir_);
      fs::create_directory(dir_);
      make_folder(shared, other_);
      if (c.full_disk) {
        if (mount("tmpfs", shared.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
          SKIP_FOR_WANT_OF("a tmpfs mounted here (root with the right to mount)");
        }
        mounted_ = shared;
        own(shared, other_, 0755);
      }
      make_folder(folder, other_);
      make_roots_folder();
      const std::string input = "in" + program.input_extension;
      const std::string output = input + program.output_extension;
      write_file(dir_ / input, program.input);
      const fs::path made = folder / "victim.conf";
      fs::create_symlink(made, dir_ / output);

      // Held at its first write into the file it made: the folder is swapped meanwhile.
      const pid_t pid = start({input}, traced(made, "write", kHold + ":when=1"));
      const bool swapped =
          wait_until(pid, [&] { return held_writing(pid, made); }) && swap_for_link(folder, aside);
      const bool in_time = swapped && fs::exists(aside / "victim.conf") && !ended(pid);
      if (c.signal != 0) kill(process_tree(pid).back(), c.signal);
      const Outcome r = finish(pid);
      ASSERT_TRUE(in_time) << "the run was not held with its file made: " << r.err;
      EXPECT_EQ(r.status, c.signal != 0 ? 128 + c.signal : 3) << r.err;
      expect_roots_folder_untouched();
      EXPECT_EQ(names_in(aside), std::vector<std::string>{}) << "left in the folder put aside";
      if (!mounted_.empty()) {
        EXPECT_EQ(umount2(mounted_.c_str(), MNT_DETACH), 0);
        mounted_.clear();
      }
    }
  }
}

// A link to nothing leads into a folder of another user's. As the run opens
// the link to make its end, that user puts the folder aside and a link to a
// folder of root's in its place, so that the open meets root's own file:
// the run neither writes nor removes it (status 3), nor leaves anything.
TEST_F(WriterRaces, LinkEndSwappedAsItIsMadeIsNotWritten) {
  const fs::path trace = root_ / "trace";
  const fs::path shared = root_ / "shared", folder = shared / "d", aside = shared / "d.old";
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    exe_ = program.exe;
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    make_folder(shared, other_);
    make_folder(folder, other_);
    make_roots_folder();
    const std::string input = "in" + program.input_extension;
    const std::string output = input + program.output_extension;
    write_file(dir_ / input, program.input);
    fs::create_symlink(folder / "victim.conf", dir_ / output);

    // The opens of the output's name in a whole run: the last makes the link's end.
    const Outcome whole = run({input}, traced(output, "openat", "", trace));
    ASSERT_EQ(whole.status, 0) << whole.err;
    fs::remove(folder / "victim.conf");
    std::istringstream lines(read_file(trace));
    int opens = 0;
    for (std::string line; std::getline(lines, line);) opens += line.starts_with("openat(");
    ASSERT_GE(opens, 1);

    const pid_t pid =
        start({input}, traced(output, "openat", kHold + ":when=" + std::to_string(opens)));
    const bool swapped =
        wait_until(pid, [&] { return held_opening(pid, output); }) && swap_for_link(folder, aside);
    const bool in_time = swapped && !ended(pid);
    const Outcome r = finish(pid);
    ASSERT_TRUE(in_time) << "the run was not held at the open that makes its output: " << r.err;
    EXPECT_EQ(r.status, 3) << r.err;
    expect_roots_folder_untouched();
    EXPECT_EQ(names_in(aside), std::vector<std::string>{}) << "left in the folder put aside";
  }
}

// A new output whose name leaves no room for a temporary name beside it is
// made at the end, where the text waited: in the folder the run started in,
// though another user put that folder (theirs) aside meanwhile and a link to
// a folder of root's in its place. The input comes through a named pipe, so
// that the swap comes once the run is past its start.
TEST_F(WriterRaces, LongNamedOutputLandsInTheFolderTheRunStartedIn) {
  const fs::path theirs = dir_ / "theirs", folder = theirs / "a", aside = theirs / "a.old";
  // Once the program has taken this much from the pipe, it has read its
  // first piece and opened its output's folder.
  constexpr size_t kPastTheStart = size_t{2} << 20;
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    exe_ = program.exe;
    make_folder(theirs, other_);
    make_folder(folder, other_);
    make_roots_folder();
    const std::string input = std::string(231, 'x') + program.input_extension;
    const std::string output = input + program.output_extension;  // 240 bytes
    ASSERT_EQ(mkfifo((folder / input).c_str(), 0600), 0);
    ASSERT_GE(program.input.size(), kPastTheStart);
    int sent = 0;
    bool swapped = false;
    PipeFeeder feeder(folder / input, [&]() -> std::string {
      switch (sent++) {
        case 0:
          return program.input.substr(0, kPastTheStart);
        case 1:
          swapped = swap_for_link(folder, aside);
          return program.input.substr(kPastTheStart);
        default:
          return "";
      }
    });
    const Outcome r = run({"theirs/a/" + input});
    feeder.stop();
    ASSERT_TRUE(swapped) << "the folder was not swapped: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    expect_roots_folder_untouched();
    EXPECT_TRUE(fs::exists(aside / output) && read_file(aside / output) == program.output)
        << "not the whole output in the folder the run started in";
  }
}

// A stop that comes as soon as a new output is made (here one whose name
// leaves no room for a temporary name, made at the end of the run) leaves no
// file, not even an empty one; as root and as an ordinary user.
TEST_F(WriterRaces, StopAsTheOutputIsMadeLeavesNothing) {
  const fs::path trace = root_ / "trace";
  for (const Program& program : programs()) {
    for (const uid_t user : {uid_t{0}, other_}) {
      SCOPED_TRACE(program.name + (user == 0 ? " as root" : " as an ordinary user"));
      exe_ = program.exe;
      make_folder(dir_, user);
      const std::string input = std::string(231, 'x') + program.input_extension;
      const std::string output = input + program.output_extension;
      write_file(dir_ / input, program.input);

      // The opens of the output's name in a whole run: the last makes it.
      const Outcome whole = run({input}, then_as(traced(output, "openat", "", trace), user));
      ASSERT_EQ(whole.status, 0) << whole.err;
      ASSERT_TRUE(read_file(dir_ / output) == program.output);
      fs::remove(dir_ / output);
      std::istringstream lines(read_file(trace));
      int opens = 0;
      for (std::string line; std::getline(lines, line);) opens += line.starts_with("openat(");
      ASSERT_GE(opens, 1);

      const std::string at_the_last = "signal=SIGTERM:when=" + std::to_string(opens);
      const Outcome stopped = run({input}, then_as(traced(output, "openat", at_the_last), user));
      EXPECT_EQ(stopped.status, 128 + SIGTERM) << stopped.err;
      EXPECT_EQ(left_besides({input}), std::vector<std::string>{});
    }
  }
}

// An output that is there when the run looks and gone when it opens it
// (someone removed it meanwhile) is a new file, made as one: where the input
// then fails, the run leaves no output at all. wav2hang's input is a WAV
// cut short through a named pipe, hang2wav's a text with a token at fault.
TEST_F(WriterRaces, OutputRemovedBeforeItsOpenIsNotMadeForAFailedRun) {
  std::vector<Program> list = programs();
  const std::string cut = canonical_announcing(4u << 20, std::string(1u << 20, '\x11'));
  list[0].input = cut;
  list[1].input = "8000\n1 2 3\n4 x 6\n";
  const int statuses[] = {6, 4};
  for (size_t at = 0; at < list.size(); ++at) {
    const Program& program = list[at];
    for (const uid_t user : {uid_t{0}, other_}) {
      SCOPED_TRACE(program.name + (user == 0 ? " as root" : " as an ordinary user"));
      exe_ = program.exe;
      make_folder(dir_, user);
      const std::string input = "in" + program.input_extension;
      const std::string output = input + program.output_extension;
      write_file(dir_ / output, kRootsOwn);
      own(dir_ / output, user, 0644);
      std::optional<PipeFeeder> feeder;
      bool sent = false;
      if (program.name == "wav2hang") {
        ASSERT_EQ(mkfifo((dir_ / input).c_str(), 0644), 0);
        own(dir_ / input, user, 0644);
        feeder.emplace(dir_ / input,
                       [&]() -> std::string { return std::exchange(sent, true) ? "" : cut; });
      } else {
        write_file(dir_ / input, program.input);
      }

      // Held at the first open of the output's name: the output goes meanwhile.
      const pid_t pid = start({input}, then_as(traced(output, "openat", kHold + ":when=1"), user));
      const bool removed =
          wait_until(pid, [&] { return held_opening(pid, output); }) && fs::remove(dir_ / output);
      const Outcome r = finish(pid);
      if (feeder) feeder->stop();
      ASSERT_TRUE(removed) << "the run was not held at the open of its output: " << r.err;
      EXPECT_EQ(r.status, statuses[at]) << r.err;
      EXPECT_EQ(left_besides({input}), std::vector<std::string>{});
    }
  }
}

// Where the temporary file's name can be foreseen (without /proc it is named
// from the start, and here the system's randomness gives nothing, so that
// every name is ...unfinished-0000000000000000) and a link was planted at
// that name, the run does not write through the link: the file it leads to
// keeps its bytes and mode, whatever the run ends with.
TEST_F(WriterRaces, LinkPlantedAtTheTemporaryNameIsNotFollowed) {
  std::vector<std::string> foreseeable = without_proc();
  const std::string why = cannot_run_through(foreseeable);
  if (!why.empty()) SKIP_FOR_WANT_OF("a way to run the program without /proc: " << why);
  foreseeable.insert(foreseeable.end(), {"strace", "-o", "/dev/null", "-e", "trace=getrandom", "-e",
                                         "inject=getrandom:retval=8"});
  const fs::path victim = root_ / "victim.conf";
  for (const Program& program : programs()) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(program.name + (existing ? ", an existing output" : ", a new output"));
      exe_ = program.exe;
      fs::remove_all(dir_);
      fs::create_directory(dir_);
      const std::string input = "in" + program.input_extension;
      const std::string output = input + program.output_extension;
      write_file(dir_ / input, program.input);
      if (existing) write_file(dir_ / output, kRootsOwn);
      write_file(victim, kRootsOwn);
      fs::permissions(victim, fs::perms(0600));
      fs::create_symlink(victim, dir_ / (output + ".unfinished-0000000000000000"));
      const Outcome r = run({input}, foreseeable);
      EXPECT_TRUE(read_file(victim) == kRootsOwn)
          << "written through the link; status " << r.status;
      EXPECT_EQ(fs::status(victim).permissions() & fs::perms::mask, fs::perms(0600));
      if (fs::exists(dir_ / output)) {
        const std::string held = read_file(dir_ / output);
        EXPECT_TRUE(held == program.output || (existing && held == kRootsOwn))
            << held.size() << " bytes, neither the old nor the whole new";
      }
    }
  }
}

}  // namespace
