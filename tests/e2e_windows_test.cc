// What a Windows user meets, under Wine: every name shown as typed in a
// console window, whatever its code page, the same bytes as ever where the
// output is redirected, and an output that another program holds for a
// moment still replaced.
#include <sys/xattr.h>

#include <chrono>

#include "e2e.h"

namespace {

using namespace e2e;
using namespace wav_files;

const std::string kHoldExe = env("WAV2HANG_HOLD_EXE");
const std::string kInConsoleExe = env("WAV2HANG_IN_CONSOLE_EXE");

// `text` as lines that each end in "\n", without CRs or trailing blanks, as
// a screen shows them.
std::string as_lines(const std::string& text) {
  std::string lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::erase(line, '\r');
    line.erase(line.find_last_not_of(' ') + 1);
    lines += line + "\n";
  }
  return lines;
}

// The screen that a terminal shows for `bytes`: Wine's console draws blanks
// as erased cells and cursor moves, and hides the cursor around each write.
std::string screen_of(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows(1);
  size_t row = 0, column = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (rows.size() <= row) rows.resize(row + 1);
    std::vector<std::string>& line = rows[row];
    if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < '@' || bytes[end] > '~')) ++end;
      if (end == bytes.size()) break;
      const std::string parameters = bytes.substr(i + 2, end - i - 2);
      const bool has_number = !parameters.empty() && std::isdigit(parameters[0]);
      const size_t n = has_number ? std::stoul(parameters) : 1;
      if (bytes[end] == 'C') column += n;
      if (bytes[end] == 'K' && line.size() > column) line.resize(column);
      if (bytes[end] == 'H') {
        const size_t semicolon = parameters.find(';');
        row = has_number ? n - 1 : 0;
        column =
            semicolon == std::string::npos ? 0 : std::stoul(parameters.substr(semicolon + 1)) - 1;
      }
      if (bytes[end] == 'J' && n == 2) rows.assign(1, {});
      i = end + 1;  // the rest (cursor shown or hidden, colours) draws nothing
    } else if (byte == '\r') {
      column = 0;
      ++i;
    } else if (byte == '\n') {
      ++row;
      ++i;
    } else {
      const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
      if (line.size() <= column) line.resize(column + 1, " ");
      line[column++] = bytes.substr(i, length);
      i += length;
    }
  }
  std::string screen;
  for (const std::vector<std::string>& line : rows) {
    for (const std::string& cell : line) screen += cell;
    screen += "\n";
  }
  return as_lines(screen);
}

// `path` as Windows programs under Wine name it.
std::string windows_path(const fs::path& path) {
  std::string name = "Z:" + fs::absolute(path).string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Starts `words` in `dir`, standard output and error to `output`.
pid_t spawn_in(const fs::path& dir, const std::vector<std::string>& words, const fs::path& output) {
  return spawn(dir, words, [&](posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_addopen(actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(actions, 1, 2);
  });
}

class Console : public Converter {
 protected:
  void SetUp() override {
    if (!kWine) GTEST_SKIP() << "a Windows case";
    Converter::SetUp();
    ASSERT_TRUE(fs::exists(kInConsoleExe)) << "WAV2HANG_IN_CONSOLE_EXE names no helper";
  }

  struct Shown {
    std::string screen;  // what the terminal shows
    std::string cells;   // what the console's cells hold
  };

  // Runs `exe` with `args` in a Wine console on a pseudo-terminal, in
  // `locale`, from which Wine takes the console's code page.
  Shown in_console(const std::string& locale, const std::string& exe,
                   const std::vector<std::string>& args) {
    std::string command = "stty cols 250 rows 50\nexec wine '" + kInConsoleExe + "' '" +
                          windows_path(root_ / "cells") + "' '" + windows_path(exe) + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    write_file(root_ / "console.sh", command + "\n");
    const std::string script = "cd '" + dir_.string() + "' && LC_ALL=" + locale +
                               " script -qec 'sh ../console.sh' /dev/null </dev/null >../screen";
    // The helper writes the cells last: none means Wine did not start it.
    until_wine_starts("the console helper", [&]() -> std::string {
      fs::remove(root_ / "cells");
      EXPECT_EQ(std::system(script.c_str()), 0) << script;
      return fs::exists(root_ / "cells") ? "" : "no cells written";
    });
    return {screen_of(read_file(root_ / "screen")), read_file(root_ / "cells")};
  }

  // Runs `exe` with `args`, its standard output and error into one pipe.
  std::string through_pipe(const std::string& exe, const std::vector<std::string>& args,
                           int& status) {
    exe_ = exe;
    const Outcome r = run(args, {"bash", "-c", "\"$0\" \"$@\" 2>&1 | cat; exit ${PIPESTATUS[0]}"},
                          Output::kOneStream);
    status = r.status;
    return r.out;
  }
};

// Each program's output and messages, for names in Latin, Japanese and an
// emoji (wav2hang's and hang2wav's): in a console on code pages 437 and 852 they show as typed and
// the code page is left as it was; through a pipe they are the UTF-8 bytes they always were.
TEST_F(Console, ShowsEveryNameAsTyped) {
  const std::vector<int16_t> samples = {1, -2, 300};
  const std::string wav = canonical(8000, samples);
  enum class Setup { kWav, kHang, kNothing, kFolderInTheWay, kNotHang };
  struct Case {
    std::string name;
    Setup setup;
    bool back;  // hang2wav, not wav2hang
    int status;
    std::string bytes;  // what the pipe gets
  };
  std::vector<Case> cases;
  for (const std::string name : {"árvíztűrő tükörfúrógép.wav", "日本語.wav", "hang 🎵.wav"}) {
    cases.push_back(
        {name, Setup::kWav, false, 0, header_text(wav, 8000, 1, 16, 1, 3) + name + ".hang"});
  }
  for (const std::string name : {"árvíztűrő.wav.hang", "日本語 🎵.wav.hang"}) {
    cases.push_back({name, Setup::kHang, true, 0,
                     "8000Hz " + kNewline + "3 samples " + kNewline + name + ".wav" + kNewline});
  }
  const std::string name = "árvíztűrő.wav";
  cases.push_back({name, Setup::kNothing, false, 2, "nem letezik: `" + name + "`" + kNewline});
  cases.push_back({name, Setup::kFolderInTheWay, false, 3,
                   header_text(wav, 8000, 1, 16, 1, 3) + name + ".hang" + "nem irhato: `" + name +
                       ".hang`" + kNewline});
  cases.push_back({name + ".hang", Setup::kNotHang, true, 4,
                   "Nem hang fajl: `" + name +
                       ".hang`, 1. sor, 1. oszlop: hibas mintaveteli "
                       "frekvencia: `hello`" +
                       kNewline});
  cases.push_back(
      {name + ".hang", Setup::kNothing, true, 2, "nem letezik: `" + name + ".hang`" + kNewline});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", status " + std::to_string(c.status));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove_all(entry);
    if (c.setup == Setup::kWav || c.setup == Setup::kFolderInTheWay) write_file(dir_ / c.name, wav);
    if (c.setup == Setup::kFolderInTheWay) fs::create_directory(dir_ / (c.name + ".hang"));
    if (c.setup == Setup::kNotHang) write_file(dir_ / c.name, "hello\r\n");
    if (c.setup == Setup::kHang) write_file(dir_ / c.name, hang_text(8000, samples));
    const std::string& program = c.back ? kBackExe : kExe;

    int status = -1;
    EXPECT_EQ(through_pipe(program, {c.name}, status), c.bytes);
    EXPECT_EQ(status, c.status);

    for (const auto& [locale, code_page] : {std::pair{"C.UTF-8", 437}, {"hu_HU.UTF-8", 852}}) {
      SCOPED_TRACE(locale);
      const std::string around = "code page " + std::to_string(code_page);
      const std::string expected = as_lines(around + "\n" + c.bytes + "\nstatus " +
                                            std::to_string(c.status) + ", " + around + "\n");
      const Shown shown = in_console(locale, program, {c.name});
      EXPECT_NE(shown.cells.find(expected), std::string::npos) << shown.cells;
      // Wine's terminal draws each half of a character beyond the first
      // 65536 (an emoji) on its own, as U+FFFD: the console's cells hold it.
      if (c.name.find("🎵") == std::string::npos) {
        EXPECT_NE(shown.screen.find(expected), std::string::npos) << shown.screen;
      }
    }
  }
}

// Another program holding the old output open, as a scanner, an indexer or
// a sync client does, without sharing its deletion.
class HeldOutput : public Converter {
 protected:
  void SetUp() override {
    if (!kWine) GTEST_SKIP() << "a Windows case";
    Converter::SetUp();
    ASSERT_TRUE(fs::exists(kHoldExe)) << "WAV2HANG_HOLD_EXE names no helper";
  }

  // Starts holding `name` for `milliseconds` (-1: until killed), and returns
  // once the file is held.
  pid_t hold(const std::string& name, int milliseconds) {
    const fs::path said = root_ / "holder";
    pid_t held = -1;
    until_wine_starts("the holding helper", [&]() -> std::string {
      const pid_t pid =
          spawn_in(dir_, {"wine", kHoldExe, name, std::to_string(milliseconds)}, said);
      EXPECT_GT(pid, 0);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      bool ended = false;
      while (read_file(said).find("held") == std::string::npos && !ended &&
             std::chrono::steady_clock::now() < give_up) {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        usleep(20000);
      }
      if (read_file(said).find("held") != std::string::npos) {
        held = pid;
        return "";
      }
      if (!ended) release(pid);
      // A helper that ended having said nothing was never started by Wine.
      return ended && read_file(said).empty() ? "it ended saying nothing" : "";
    });
    if (held < 0) ADD_FAILURE() << "the helper did not hold " << name << ": " << read_file(said);
    return held;
  }

  // True once `pid` has ended, which is left for finish() to reap.
  static bool has_ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }

  static void release(pid_t holder) {
    if (holder <= 0) return;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }

  // What a run left besides `expected`; Wine removes a stopped process's
  // files a moment after it ends.
  std::vector<std::string> left_after(const std::vector<std::string>& expected) {
    std::vector<std::string> left = left_besides(expected);
    for (int wait = 0; !left.empty() && wait < 100; ++wait) {
      usleep(50000);
      left = left_besides(expected);
    }
    return left;
  }

  // Each program with its input, the output's name and the output's new bytes.
  struct Program {
    std::string exe, input, input_bytes, output, output_bytes;
  };
  static std::vector<Program> programs() {
    const std::vector<int16_t> samples = {1, -2, 300};
    return {{kExe, "x.wav", canonical(8000, samples), "x.wav.hang", hang_text(8000, samples)},
            {kBackExe, "x.hang", hang_text(8000, samples), "x.hang.wav", canonical(8000, samples)}};
  }

  void prepare(const Program& program) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove_all(entry);
    write_file(dir_ / program.input, program.input_bytes);
    write_file(dir_ / program.output, "an old file");
    exe_ = program.exe;
  }
};

// Held for a moment while the run ends: the output is replaced all the same.
TEST_F(HeldOutput, HeldForAMomentIsReplaced) {
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.exe);
    prepare(program);
    const pid_t holder = hold(program.output, 1500);
    const Outcome r = run({program.input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(dir_ / program.output) == program.output_bytes) << "not replaced";
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(left_after({program.input, program.output}), std::vector<std::string>{});
  }
}

// Held for good (an editor that locks the files it opens): status 3 within
// seconds, the old file kept and nothing left.
TEST_F(HeldOutput, HeldForGoodIsStatus3AndKeepsTheOldFile) {
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.exe);
    prepare(program);
    const pid_t holder = hold(program.output, -1);
    const auto began = std::chrono::steady_clock::now();
    const Outcome r = run({program.input});
    const auto took = std::chrono::steady_clock::now() - began;
    release(holder);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.ends_with("nem irhato: `" + program.output + "`" + kNewline)) << r.err;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(read_file(dir_ / program.output), "an old file");
    EXPECT_EQ(left_after({program.input, program.output}), std::vector<std::string>{});
  }
}

// Ctrl-C while the run waits for the old file: the old file kept, nothing left.
TEST_F(HeldOutput, CtrlCWhileWaitingKeepsTheOldFile) {
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.exe);
    prepare(program);
    const pid_t holder = hold(program.output, -1);
    pid_t pid = -1;
    until_wine_starts("the program", [&]() -> std::string {
      pid = start({program.input});
      // The run waits once its whole text lies in the temporary file beside.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (left_besides({program.input, program.output}).empty() && !has_ended(pid) &&
             std::chrono::steady_clock::now() < give_up) {
        usleep(10000);
      }
      if (!has_ended(pid)) return "";
      const Outcome r = finish(pid);
      pid = -1;
      if (wine_did_not_start(r, Output::kFile)) return "status " + std::to_string(r.status);
      ADD_FAILURE() << "the run ended before Ctrl-C: status " << r.status << ", " << r.err;
      return "";
    });
    if (pid > 0) {
      usleep(300000);
      EXPECT_FALSE(has_ended(pid)) << "the run ended before Ctrl-C";
      kill(pid, SIGINT);
      finish(pid);
    }
    release(holder);
    EXPECT_EQ(read_file(dir_ / program.output), "an old file");
    EXPECT_EQ(left_after({program.input, program.output}), std::vector<std::string>{});
  }
}

// A rewritten output keeps the old file's attributes, as Windows' ReplaceFileW
// keeps them: here the hidden attribute, which Wine keeps in the extended
// attribute user.DOSATTRIB. The file is still replaced, not written in place.
class WindowsRewrite : public Converter {
 protected:
  void SetUp() override {
    if (!kWine) GTEST_SKIP() << "a Windows case";
    Converter::SetUp();
  }
};

TEST_F(WindowsRewrite, KeepsTheOldFilesAttributes) {
  const std::vector<int16_t> samples = {1, -2, 300};
  struct Program {
    std::string exe, input, input_bytes, output, output_bytes;
  };
  const Program programs[] = {
      {kExe, "x.wav", canonical(8000, samples), "x.wav.hang", hang_text(8000, samples)},
      {kBackExe, "x.hang", hang_text(8000, samples), "x.hang.wav", canonical(8000, samples)}};
  for (const Program& program : programs) {
    SCOPED_TRACE(program.exe);
    const fs::path output = dir_ / program.output;
    write_file(dir_ / program.input, program.input_bytes);
    write_file(output, "an old file");
    ASSERT_EQ(setxattr(output.c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0) << "no attributes here";
    struct stat before {};
    stat(output.c_str(), &before);
    exe_ = program.exe;
    const Outcome r = run({program.input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(output) == program.output_bytes) << "not replaced";
    struct stat after {};
    stat(output.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
    char attributes[16] = {};
    EXPECT_GT(getxattr(output.c_str(), "user.DOSATTRIB", attributes, sizeof attributes - 1), 0)
        << "the attributes were lost";
    EXPECT_TRUE(std::strtoul(attributes, nullptr, 16) & 0x2) << "no longer hidden: " << attributes;
    EXPECT_EQ(left_besides({program.input, program.output}), std::vector<std::string>{});
    fs::remove(dir_ / program.input);
    fs::remove(output);
  }
}

// Dropped on the program in Explorer (a launcher named explorer.exe starts it
// alone on its console): a key pressed while the run works does not end the
// wait at its end, the input (converted or refused) can be deleted while the
// window waits, and one key then ends it with the run's status.
TEST_F(Console, DroppedFileWaitsForAKeyPressedAfterTheRun) {
  const std::string launcher = (fs::path(kInConsoleExe).parent_path() / "explorer.exe").string();
  ASSERT_TRUE(fs::exists(launcher)) << launcher << " was not built";
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  for (const Case& c : {Case{"a.wav", canonical(8000, {1, -2, 3}), 0},
                        Case{"stereo.wav", canonical(8000, {1, -2}, 1, 2), 4}}) {
    SCOPED_TRACE(c.name);
    write_file(dir_ / c.name, c.bytes);
    const std::string command = "cd '" + dir_.string() + "' && script -qec \"wine '" + launcher +
                                "' ../report " + c.name + " '" + windows_path(kExe) +
                                "'\" /dev/null </dev/null >/dev/null";
    until_wine_starts("the launcher", [&]() -> std::string {
      fs::remove(root_ / "report");
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      return fs::exists(root_ / "report") ? "" : "no report written";
    });
    EXPECT_EQ(read_file(root_ / "report"),
              "waited 1 deleted 1 status " + std::to_string(c.status) + kNewline);
    EXPECT_FALSE(fs::exists(dir_ / c.name));
  }
}

}  // namespace
