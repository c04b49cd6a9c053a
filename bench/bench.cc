// Times wav2hang and hang2wav against the I/O floor and the tools a user
// would reach for instead, interleaving the commands over several rounds and
// keeping each one's best time. Prints one table of ratios. The other tools
// are compared by whole runs on the same recordings, as a user would time
// them: five minutes of 44.1 kHz sound, and an hour.
//
//   bench_runner WORKDIR --exe=WAV2HANG [--back-exe=HANG2WAV] [--python-back=RECIPE.py]
//                [--avx2-exe=P] [--table-exe=P] [--back-avx2-exe=P] [--back-careful-exe=P]
//                [--runtime-exe=P] [--shared-exe=P] [--windows-exe=P] [--quick] [--trace]
//
// --avx2-exe and --table-exe are wav2hang held to AVX2 and to its table,
// --back-avx2-exe and --back-careful-exe hang2wav held to AVX2 and to its
// careful loop, each timed beside the uncapped program.
// --python-back is the README's Python recipe for the way back to sound,
// which reads a440.wav.hang in its folder and writes a440-back.wav.
// --quick times five seconds of sound for those comparisons, not the hour.
// --runtime-exe and --shared-exe are the program linked as the Debian package
// links it and linked normally, timed on a tiny file beside the static one;
// --windows-exe is timed under Wine beside the Linux program. --trace prints
// every run's time, user and system seconds on standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "wav_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A canonical 16-bit mono WAV file of `count` samples made by `sample(i)`.
template <typename Make>
void write_wav(const fs::path& path, uint32_t rate, size_t count, Make sample) {
  using namespace wav_files;
  const auto bytes = uint32_t(count * 2);
  std::ofstream out(path, std::ios::binary);
  out << riff(chunk("fmt ", fmt_payload(1, 1, rate, 16)) + "data" + u32(bytes), 36 + bytes);
  std::vector<int16_t> block;
  for (size_t i = 0; i < count;) {
    block.clear();
    for (; i < count && block.size() < (1 << 16); ++i) block.push_back(sample(i));
    out << sample_bytes(block);
  }
}

struct Timing {
  double seconds = 0;
  double user = 0, system = 0;  // CPU seconds of the process and its children
};

double seconds_of(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

bool trace = false;

// Runs `argv` with standard output sent to `out`; times the whole process.
Timing run(const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = -1;
  rusage usage{};
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    wait4(pid, &status, 0, &usage);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
  return {took.count(), seconds_of(usage.ru_utime), seconds_of(usage.ru_stime)};
}

Timing shell(const std::string& command) {
  return run({"sh", "-c", command});
}

// The best run of each named measurement over the rounds.
std::map<std::string, Timing> best;

void keep(const std::string& name, Timing t) {
  if (trace) std::fprintf(stderr, "%s %.4f %.4f %.4f\n", name.c_str(), t.seconds, t.user, t.system);
  auto [at, added] = best.try_emplace(name, t);
  if (!added && t.seconds < at->second.seconds) at->second = t;
}

double seconds(const std::string& name) {
  return best.at(name).seconds;
}

// Peak resident memory of `argv` in KiB, from GNU time: it forks the program
// from a small process, where a child spawned from this one would report
// this process's own peak as part of its.
long peak_kib(const std::vector<std::string>& argv, const fs::path& log) {
  std::vector<std::string> timed = {"/usr/bin/time", "-q", "-f", "%M", "-o", log.string()};
  timed.insert(timed.end(), argv.begin(), argv.end());
  run(timed);
  long kib = 0;
  std::ifstream(log) >> kib;
  fs::remove(log);
  return kib;
}

// Write calls that `command` makes to a hang file or the temporary file it is
// written as, counted with strace through every process it starts (Wine starts
// several). strace names the file in the call: "write(3</dir/a.wav.hang>, ";
// a file made with no name shows as "write(3</dir/#1234>(deleted), ".
long hang_write_calls(const std::string& command, const fs::path& log) {
  shell("strace -f -qq -y -e trace=write,pwrite64,writev -o '" + log.string() + "' " + command);
  std::ifstream in(log);
  long calls = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find('<');
    if (open == std::string::npos) continue;
    const std::string file = line.substr(open + 1, line.find('>', open) - open - 1);
    calls += file.ends_with(".hang") || file.find(".hang.unfinished-") != std::string::npos ||
             fs::path(file).filename().string().starts_with('#');
  }
  fs::remove(log);
  return calls;
}

struct Options {
  fs::path dir;
  std::string exe, runtime_exe, shared_exe, windows_exe;
  // The program built to format with AVX2 at most, and with the table alone.
  std::string avx2_exe, table_exe;
  std::string back_exe, python_back;  // hang2wav, and the Python recipe it stands beside
  // hang2wav built to parse with AVX2 at most, and with the careful loop alone.
  std::string back_avx2_exe, back_careful_exe;
  bool quick = false;
};

bool parse(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* name, std::string& into) {
      const std::string prefix = std::string(name) + "=";
      if (!arg.starts_with(prefix)) return false;
      into = fs::absolute(arg.substr(prefix.size())).string();
      return true;
    };
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--trace") {
      trace = true;
    } else if (!value("--exe", options.exe) && !value("--runtime-exe", options.runtime_exe) &&
               !value("--shared-exe", options.shared_exe) &&
               !value("--windows-exe", options.windows_exe) &&
               !value("--avx2-exe", options.avx2_exe) && !value("--table-exe", options.table_exe) &&
               !value("--back-exe", options.back_exe) &&
               !value("--back-avx2-exe", options.back_avx2_exe) &&
               !value("--back-careful-exe", options.back_careful_exe) &&
               !value("--python-back", options.python_back)) {
      return false;
    }
  }
  return !options.exe.empty();
}

// A Wine prefix of the benchmark's own, with a server that stays up for all
// the rounds, so that no run pays for starting either.
void start_wine(const fs::path& prefix) {
  fs::create_directories(prefix);
  setenv("WINEPREFIX", fs::absolute(prefix).c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  shell("wineserver -p && wineboot --init >/dev/null 2>&1");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s WORKDIR --exe=WAV2HANG [--back-exe=HANG2WAV] [--back-avx2-exe=P] "
                 "[--back-careful-exe=P] [--python-back=RECIPE] "
                 "[--runtime-exe=P] [--shared-exe=P] [--windows-exe=P] [--avx2-exe=P] "
                 "[--table-exe=P] [--quick] [--trace]\n",
                 argv[0]);
    return 1;
  }
  const fs::path& dir = options.dir;
  const std::string& exe = options.exe;
  const bool quick = options.quick, windows = !options.windows_exe.empty();
  const size_t big = (quick ? 4u : 128u) << 20;  // bytes of sample data
  const int rounds = 5, tiny_runs = quick ? 5 : 20, folder_files = quick ? 100 : 1000;
  fs::create_directories(dir);

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> full_scale(-32768, 32767);
  const auto noise = [&](size_t) { return int16_t(full_scale(random)); };
  const auto quiet_sine = [](size_t i) { return int16_t(std::lround(90 * std::sin(i * 0.0627))); };
  const fs::path noise_wav = dir / "noise.wav", sine_wav = dir / "sine.wav";
  const fs::path tiny_wav = dir / "tiny.wav";
  const fs::path folder = dir / "folder";
  write_wav(noise_wav, 48000, big / 2, noise);
  write_wav(sine_wav, 48000, big / 2, quiet_sine);
  write_wav(tiny_wav, 8000, 800, quiet_sine);
  fs::create_directories(folder);
  for (int i = 0; i < folder_files; ++i) {
    write_wav(folder / ("speech " + std::to_string(i) + ".wav"), 44100, 44100, noise);
  }
  if (windows) start_wine(dir / "wine");

  // The hang file sizes tell the I/O floor how much to write.
  run({exe, noise_wav.string()});
  run({exe, sine_wav.string()});
  const auto hang_size = [](const fs::path& wav) {
    return std::to_string(fs::file_size(wav.string() + ".hang"));
  };
  const std::string noise_hang = hang_size(noise_wav), sine_hang = hang_size(sine_wav);
  const bool back = !options.back_exe.empty();
  // The recordings that the other tools are timed on beside the programs,
  // full-scale noise at 44.1 kHz: each one's hang file, where the Python
  // recipe finds it as a440.wav.hang, and sox's text of it, which sox reads back.
  struct Recording {
    std::string name, tag;  // the tag names its files
    int rounds;
    fs::path wav, recipe_dir, sox_text;
  };
  std::vector<Recording> recordings;
  const std::vector<std::tuple<std::string, int, int>> lengths =
      quick ? std::vector<std::tuple<std::string, int, int>>{{"five seconds", 5, rounds}}
            : std::vector<std::tuple<std::string, int, int>>{{"five minutes", 300, rounds},
                                                             {"an hour", 3600, 1}};
  for (const auto& [name, seconds_long, recording_rounds] : lengths) {
    const std::string tag = std::to_string(seconds_long) + "s";
    const fs::path folder_of = dir / ("recording-" + tag);
    fs::create_directories(folder_of / "python-back");
    Recording recording{name,
                        tag,
                        recording_rounds,
                        folder_of / "sound.wav",
                        folder_of / "python-back",
                        folder_of / "sound.dat"};
    write_wav(recording.wav, 44100, size_t(seconds_long) * 44100, noise);
    run({exe, recording.wav.string()});
    fs::rename(recording.wav.string() + ".hang", recording.recipe_dir / "a440.wav.hang");
    run({"sox", recording.wav.string(), recording.sox_text.string()});
    recordings.push_back(recording);
  }
  const std::string recipe =
      "find '" + folder.string() + "' -name '*.wav' -print0 | xargs -0 -n 1 -P \"$(nproc)\" ";
  std::vector<std::pair<std::string, std::string>> tiny = {{"static", exe}, {"cat", "cat"}};
  if (!options.runtime_exe.empty()) tiny.emplace_back("static-runtime", options.runtime_exe);
  if (!options.shared_exe.empty()) tiny.emplace_back("shared", options.shared_exe);
  // The same program held to a slower path: AVX2, as processors without
  // AVX-512 run it, and the table, as arm64 and the others do.
  struct CappedPath {
    std::string name, exe, who, target;
  };
  std::vector<CappedPath> capped;
  if (!options.avx2_exe.empty())
    capped.push_back(
        {"avx2", options.avx2_exe, "AVX2 path (x86-64 without AVX-512)", "at most 1.5x"});
  if (!options.table_exe.empty())
    capped.push_back({"table", options.table_exe, "table path (arm64, armhf, s390x)", ""});
  // hang2wav as the program picks its parser, and held to each slower path.
  std::vector<CappedPath> back_paths;
  if (back) {
    back_paths.push_back(
        {"hang2wav", options.back_exe, "as this processor runs it", "at most 2.5x with AVX-512"});
    if (!options.back_avx2_exe.empty())
      back_paths.push_back({"hang2wav avx2", options.back_avx2_exe,
                            "AVX2 path (x86-64 without AVX-512)", "at most 4x"});
    if (!options.back_careful_exe.empty())
      back_paths.push_back(
          {"hang2wav careful", options.back_careful_exe, "careful loop (arm64, armhf, s390x)", ""});
  }

  // Each round's writers start on new files; the round before is deleted and
  // written back first, so that its clean-up does not compete with them.
  std::vector<fs::path> written;
  for (int round = 0; round < rounds; ++round) {
    for (const fs::path& path : written) fs::remove(path);
    written.clear();
    sync();
    const auto fresh = [&](const fs::path& path) {
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "r%d_", round);
      written.push_back(dir / (prefix + path.filename().string()));
      return written.back();
    };
    const auto linked = [&](const fs::path& wav, const std::string& name) {
      const fs::path input = fresh(dir / name);
      fs::create_hard_link(wav, input);
      written.push_back(input.string() + ".hang");
      return input.string();
    };
    for (const auto& [name, wav, hang] :
         {std::tuple{"noise", noise_wav, noise_hang}, std::tuple{"sine", sine_wav, sine_hang}}) {
      keep(std::string("wav2hang ") + name, run({exe, linked(wav, name)}));
      for (const CappedPath& path : capped)
        keep(path.name + " " + name, run({path.exe, linked(wav, path.name + "_" + name)}));
      const Timing read = run({"dd", "if=" + wav.string(), "of=/dev/null", "bs=1M"});
      const Timing write =
          run({"dd", "if=/dev/zero", "of=" + fresh(dir / (name + std::string(".floor"))).string(),
               "bs=1M", "count=" + hang, "iflag=count_bytes"});
      keep(std::string("floor ") + name, {read.seconds + write.seconds});
    }
    if (back) {
      for (const auto& [name, wav] : {std::pair{"noise", noise_wav}, {"sine", sine_wav}}) {
        const fs::path hang = wav.string() + ".hang";
        // Each run starts with nothing of another's left to write back.
        for (const CappedPath& path : back_paths) {
          const fs::path input =
              fresh(dir / ("back_" + std::to_string(&path - back_paths.data()) + name + ".hang"));
          fs::create_hard_link(hang, input);
          written.push_back(input.string() + ".wav");
          sync();
          keep(path.name + " " + name, run({path.exe, input.string()}));
        }
        sync();
        const Timing read = run({"dd", "if=" + hang.string(), "of=/dev/null", "bs=1M"});
        const Timing write =
            run({"dd", "if=/dev/zero",
                 "of=" + fresh(dir / (name + std::string(".back-floor"))).string(), "bs=1M",
                 "count=" + std::to_string(fs::file_size(wav)), "iflag=count_bytes"});
        keep(std::string("back floor ") + name, {read.seconds + write.seconds});
      }
    }
    // Each whole run starts with nothing of another's left to write back, as
    // a user's run would: the hour's text alone is more than the system lets
    // wait in memory unwritten.
    const auto alone = [](auto timed) {
      sync();
      return timed();
    };
    for (const Recording& r : recordings) {
      if (round >= r.rounds) continue;
      const auto named = [&](const std::string& what) { return fresh(dir / (r.tag + what)); };
      const fs::path input = named(".wav");
      fs::create_hard_link(r.wav, input);
      written.push_back(input.string() + ".hang");
      keep(r.name + " wav2hang", alone([&] { return run({exe, input.string()}); }));
      keep(r.name + " od", alone([&] {
             return run({"od", "-An", "-v", "-td2", "-j44", r.wav.string()}, named(".od"));
           }));
      keep(r.name + " sox", alone([&] {
             return run({"sox", r.wav.string(), named(".dat").string()});
           }));
      if (!back) continue;
      const fs::path hang = named(".hang");
      fs::create_hard_link(r.recipe_dir / "a440.wav.hang", hang);
      written.push_back(hang.string() + ".wav");
      keep(r.name + " hang2wav", alone([&] { return run({options.back_exe, hang.string()}); }));
      if (!options.python_back.empty()) {
        written.push_back(r.recipe_dir / "a440-back.wav");
        keep(r.name + " python back", alone([&] {
               return shell("cd '" + r.recipe_dir.string() + "' && python3 '" +
                            options.python_back + "'");
             }));
      }
      keep(r.name + " sox back", alone([&] {
             return run({"sox", r.sox_text.string(), "-b", "16", named("-sox-back.wav").string()});
           }));
    }
    for (int i = 0; i < tiny_runs; ++i) {
      for (const auto& [name, program] : tiny) {
        keep("tiny " + name, run({program, tiny_wav.string()}));
      }
    }
    keep("folder wav2hang", shell(recipe + "'" + exe + "'"));
    shell("rm -f '" + folder.string() + "'/*.hang");
    keep("folder cat", shell(recipe + "cat"));
    // Wine churns through memory: last, so that it cannot slow the runs above.
    if (windows) {
      keep("windows noise", run({"wine", options.windows_exe, linked(noise_wav, "windows.wav")}));
    }
  }
  for (const fs::path& path : written) fs::remove(path);

  const long linux_writes =
      hang_write_calls("'" + exe + "' '" + noise_wav.string() + "'", dir / "strace");
  long windows_writes = 0;
  if (windows) {
    windows_writes = hang_write_calls(
        "wine '" + options.windows_exe + "' '" + noise_wav.string() + "'", dir / "strace");
    shell("wineserver -k");
  }

  const auto text = [](const char* pattern, auto... values) {
    char out[160];
    std::snprintf(out, sizeof out, pattern, values...);
    return std::string(out);
  };
  const auto cpu = [&](const char* name) {
    const Timing& t = best.at(name);
    return text("%.3f s (user %.3f s, system %.3f s)", t.seconds, t.user, t.system);
  };
  // The targets are for the full inputs: the quick ones are too small to judge by.
  const auto row = [quick](const std::string& measure, const std::string& value,
                           const std::string& target = "") {
    std::printf("| %s | %s | %s |\n", measure.c_str(), value.c_str(), quick ? "" : target.c_str());
  };
  const double peak_extra =
      double(peak_kib({exe, noise_wav.string()}, dir / "peak")) / 1024 - double(big) / (1 << 20);
  std::printf("%s: %zu MiB inputs, %d rounds, best of each\n\n", quick ? "quick" : "full",
              big >> 20, rounds);
  std::printf("| measure | value | target |\n|---|---|---|\n");
  row("wav2hang, white noise", cpu("wav2hang noise"));
  row("I/O floor, white noise", text("%.3f s", seconds("floor noise")));
  row("wav2hang, quiet sine", cpu("wav2hang sine"));
  row("I/O floor, quiet sine", text("%.3f s", seconds("floor sine")));
  row("wav2hang / floor, white noise",
      text("%.2fx", seconds("wav2hang noise") / seconds("floor noise")), "at most 1.7x");
  row("wav2hang / floor, quiet sine",
      text("%.2fx", seconds("wav2hang sine") / seconds("floor sine")), "at most 1.7x");
  for (const CappedPath& path : capped) {
    for (const auto& [signal, name] : {std::pair{"white noise", "noise"}, {"quiet sine", "sine"}}) {
      const std::string key = path.name + " " + name;
      row(std::string("wav2hang / floor, ") + signal + ", " + path.who,
          text("%.2fx (%s)", seconds(key) / seconds(std::string("floor ") + name),
               cpu(key.c_str()).c_str()),
          path.target);
    }
  }
  // Whole runs on the same recording; per sample on the longest, which all ran.
  const auto against = [&](const Recording& r, const std::string& other, const std::string& ours) {
    const double t = seconds(r.name + " " + other), o = seconds(r.name + " " + ours);
    return text("%.1fx (%.3f s against %.3f s)", t / o, t, o);
  };
  for (const Recording& r : recordings) {
    row("od -td2 / wav2hang, " + r.name, against(r, "od", "wav2hang"), "at least 30x");
    row("sox text / wav2hang, " + r.name, against(r, "sox", "wav2hang"));
  }
  const Recording& longest = recordings.back();
  const double longest_samples = double(fs::file_size(longest.wav) - 44) / 2;
  row("wav2hang, " + longest.name + ", per sample",
      text("%.2f ns", seconds(longest.name + " wav2hang") / longest_samples * 1e9));
  const double cat = seconds("tiny cat");
  for (const auto& [name, program] : tiny) {
    if (name == "cat") continue;
    const double t = seconds("tiny " + name);
    row("tiny file, " + name + ": wav2hang / cat",
        text("%.2fx (%.2f ms / %.2f ms)", t / cat, t * 1e3, cat * 1e3),
        name == "static" ? "at most 1.0x" : "");
  }
  row("peak memory minus data size", text("%.1f MiB", peak_extra), "at most 16 MiB");
  row(text("%d one-second files, find + xargs -P: wav2hang / cat", folder_files),
      text("%.2fx (%.3f s / %.3f s)", seconds("folder wav2hang") / seconds("folder cat"),
           seconds("folder wav2hang"), seconds("folder cat")));
  row("hang file write calls, white noise: Linux program", text("%ld", linux_writes));
  if (back) {
    const fs::path noise_text = noise_wav.string() + ".hang";
    row("hang2wav, white noise", cpu("hang2wav noise"));
    row("hang2wav, quiet sine", cpu("hang2wav sine"));
    for (const CappedPath& path : back_paths) {
      for (const auto& [signal, name] :
           {std::pair{"white noise", "noise"}, {"quiet sine", "sine"}}) {
        const std::string key = path.name + " " + name, floor = std::string("back floor ") + name;
        row(std::string("hang2wav / floor, ") + signal + ", " + path.who,
            text("%.2fx (%.3f s, floor %.3f s)", seconds(key) / seconds(floor), seconds(key),
                 seconds(floor)),
            path.target);
      }
    }
    for (const Recording& r : recordings) {
      if (!options.python_back.empty()) {
        row("Python recipe / hang2wav, " + r.name, against(r, "python back", "hang2wav"),
            "at least 30x");
      }
      row("sox text to WAV / hang2wav, " + r.name, against(r, "sox back", "hang2wav"));
    }
    row("hang2wav, " + longest.name + ", per sample",
        text("%.2f ns", seconds(longest.name + " hang2wav") / longest_samples * 1e9));
    const double back_extra =
        double(peak_kib({options.back_exe, noise_text.string()}, dir / "peak")) / 1024 -
        double(big) / (1 << 20);
    row("hang2wav peak memory minus samples size", text("%.1f MiB", back_extra), "at most 8 MiB");
  }
  if (windows) {
    row("Windows program under Wine / Linux program, white noise",
        text("%.2fx (%s)", seconds("windows noise") / seconds("wav2hang noise"),
             cpu("windows noise").c_str()));
    row("hang file write calls, white noise: Windows program", text("%ld", windows_writes),
        text("at most %lld", std::stoll(noise_hang) / 65536 + 4));
  }
  return 0;
}
