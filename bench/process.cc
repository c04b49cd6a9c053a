// Running and timing the benchmark's commands.
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>

// Handing this to the child passes on variables set by setenv during the run, which the Wine rows
// need.
extern char** environ;

namespace {

double seconds_of(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

}  // namespace

// The time runs from just before the spawn until the child has been waited for, so it includes
// starting the program. A failure is only printed; the time is still returned.
Timing run(const std::vector<std::string>& argv, const std::string& out) {
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  // Stays -1 when the program cannot be started, so that case is reported like a failing exit.
  int status = -1;
  rusage usage{};
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    wait4(pid, &status, 0, &usage);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) std::fprintf(stderr, "failed: %s\n", argv.back().c_str());
  return {took.count(), seconds_of(usage.ru_utime), seconds_of(usage.ru_stime)};
}

Timing reported(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  // The time that run measures is dropped, as it also covers what the command does around the part
  // it times.
  run(argv, log.string());
  double seconds = std::numeric_limits<double>::infinity();  // a failed run is never the best
  std::ifstream(log) >> seconds;
  std::filesystem::remove(log);
  return {seconds, 0, 0};
}

Timing shell(const std::string& command) {
  return run({"sh", "-c", command});
}

long peak_kib(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  // With -o the figure goes to the log, apart from the program's own output; -q keeps the message
  // about a failed exit out of it, so the number comes first.
  std::vector<std::string> timed = {"/usr/bin/time", "-q", "-f", "%M", "-o", log.string()};
  timed.insert(timed.end(), argv.begin(), argv.end());
  run(timed);
  long kib = 0;
  std::ifstream(log) >> kib;
  std::filesystem::remove(log);
  return kib;
}

// strace names the file in each call: "write(3</dir/a.wav.hang>, "; a file
// made with no name shows as "write(3</dir/#1234>(deleted), ".
long output_write_calls(const std::string& command, const std::string& suffix,
                        const std::filesystem::path& log) {
  // The command reaches the shell as it stands, so callers must quote its paths.
  shell("strace -f -qq -y -e trace=write,pwrite64,writev -o '" + log.string() + "' " + command);
  std::ifstream in(log);
  long calls = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find('<');
    if (open == std::string::npos) continue;
    // A call that strace splits over two lines counts once: the second, "<... write resumed>",
    // gives "... write resumed" here, which does not end in a suffix such as .hang.
    const std::string file = line.substr(open + 1, line.find('>', open) - open - 1);
    calls += file.ends_with(suffix) || file.find(suffix + ".unfinished-") != std::string::npos ||
             std::filesystem::path(file).filename().string().starts_with('#');
  }
  std::filesystem::remove(log);
  return calls;
}
