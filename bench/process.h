// Running and timing the benchmark's commands.
#ifndef WAV2HANG_PROCESS_H_
#define WAV2HANG_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

struct Timing {
  double seconds = 0;
  double user = 0, system = 0;  // CPU seconds of the process and its children
};

// Runs `argv` with standard output sent to `out`; times the whole process.
Timing run(const std::vector<std::string>& argv, const std::string& out = "/dev/null");

// Runs `argv`, which times what it runs itself and prints the seconds:
// those seconds, or infinity where it fails.
Timing reported(const std::vector<std::string>& argv, const std::filesystem::path& log);

// Runs a shell command, timed.
Timing shell(const std::string& command);

// Peak resident memory of `argv` in KiB, from GNU time: it forks the program
// from a small process, where a child spawned from this one would report
// this process's own peak as part of its.
long peak_kib(const std::vector<std::string>& argv, const std::filesystem::path& log);

// Write calls that `command` makes to the output file (a name ending in
// `suffix`, its temporary name, or a file made with no name), counted with
// strace through every process it starts (Wine starts several).
long output_write_calls(const std::string& command, const std::string& suffix,
                        const std::filesystem::path& log);

#endif  // WAV2HANG_PROCESS_H_
