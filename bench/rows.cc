// The benchmark's rows: what each measure runs, what it is held to, and its
// target. A row added here is timed in every round and reported.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

#include "format_avx512.h"
#include "parse_avx512.h"
#include "table.h"
#include "vector_path.h"

namespace {

using Rows = std::vector<Row>;

// `text` in single quotes, for a shell.
std::string quoted(const std::string& text) {
  std::string out = "'";
  out.append(text).append("'");
  return out;
}

// Reads `file` and writes as many bytes as `sized` holds to a new file: what
// a converter cannot do without, on the file system it writes to.
Timing floor_run(Round& round, const fs::path& file, const fs::path& sized,
                 const std::string& name) {
  const uintmax_t bytes = fs::file_size(sized);
  const Timing read = run({"dd", "if=" + file.string(), "of=/dev/null", "bs=1M"});
  const Timing write = run({"dd", "if=/dev/zero", "of=" + round.fresh(name).string(), "bs=1M",
                            "count=" + std::to_string(bytes), "iflag=count_bytes"});
  return {read.seconds + write.seconds, read.user + write.user, read.system + write.system};
}

// A program held to one of its paths, as a row says it.
struct Path {
  std::string exe, name, who;
  Target noise, sine;  // its targets on each signal
};

// One program's rows on one signal: the floor (reading `input`, writing as
// many bytes as `output` holds), then each path against it, its output named
// `suffix`.
void add_floor_rows(Rows& rows, const std::string& program, const std::string& signal,
                    const fs::path& input, const fs::path& output, const std::string& suffix,
                    const std::vector<Path>& paths, bool alone) {
  const std::string floor = "floor of " + program + ", " + signal;
  rows.push_back({.key = floor,
                  .what = "I/O floor of " + program + ", " + signal,
                  .timed = [=](Round& r) { return floor_run(r, input, output, floor); },
                  .alone = alone});
  for (const Path& path : paths) {
    const std::string file = path.name + " " + signal;
    rows.push_back({.key = file,
                    .what = path.name + " / floor, " + signal + path.who,
                    .timed =
                        [=](Round& r) {
                          return run({path.exe, r.linked(input, file, suffix)});
                        },
                    .against = floor,
                    .target = signal == "white noise" ? path.noise : path.sine,
                    .alone = alone});
  }
}

// wav2hang on noise and on the quiet sine, as the processor runs it and held
// to each slower path, against reading the WAV and writing its hang file.
void add_wav2hang_rows(Rows& rows, const Options& o, const Inputs& in) {
  // The uncapped program's target is that of the path this processor gives it.
  const bool avx512 = processor_vector_path() >= VectorPath::kAvx512;
  const Target vector = avx512 ? at_most(1.3) : at_most(1.5);
  std::vector<Path> paths = {{o.exe, "wav2hang", ", as this processor runs it", vector, vector}};
  if (!o.avx2_exe.empty())
    paths.push_back({o.avx2_exe, "wav2hang avx2", ", AVX2 path (x86-64 without AVX-512)",
                     at_most(1.5), at_most(1.5)});
  if (!o.table_exe.empty())
    paths.push_back({o.table_exe, "wav2hang table", ", table path (arm64, armhf, s390x)",
                     at_most(2.5), at_most(2.5)});
  for (const auto& [wav, signal] :
       {std::pair{in.noise_wav, "white noise"}, {in.sine_wav, "quiet sine"}}) {
    add_floor_rows(rows, "wav2hang", signal, wav, wav.string() + ".hang", ".hang", paths, false);
  }
}

// hang2wav on the hang files of noise and of the quiet sine, each run alone,
// against reading the text and writing the WAV, on the same file system.
void add_hang2wav_rows(Rows& rows, const Options& o, const Inputs& in) {
  // The uncapped program's target is that of the path this processor gives it.
  const bool avx512 = processor_vector_path() >= VectorPath::kAvx512;
  const Target vector = avx512 ? at_most(2.2) : at_most(3.2);
  std::vector<Path> paths = {
      {o.back_exe, "hang2wav", ", as this processor runs it", vector, vector}};
  if (!o.back_avx2_exe.empty())
    paths.push_back({o.back_avx2_exe, "hang2wav avx2", ", AVX2 path (x86-64 without AVX-512)",
                     at_most(3.2), at_most(3.2)});
  if (!o.back_swar_exe.empty())
    paths.push_back({o.back_swar_exe,
                     "hang2wav swar",
                     ", no vector path (arm64, armhf, s390x)",
                     at_most(11),
                     {}});
  for (const auto& [wav, signal] :
       {std::pair{in.noise_wav, "white noise"}, {in.sine_wav, "quiet sine"}}) {
    add_floor_rows(rows, "hang2wav", signal, wav.string() + ".hang", wav, ".wav", paths, true);
  }
}

// Whole runs on the same recording, ours and the other tools', each alone.
void add_recording_rows(Rows& rows, const Options& o, const Recording& rec) {
  const auto add = [&](const std::string& tool, const std::string& against, Target target,
                       std::function<Timing(Round&)> timed) {
    rows.push_back({.key = rec.name + " " + tool,
                    .what = against.empty() ? tool + ", " + rec.name
                                            : tool + " / " + against + ", " + rec.name,
                    .timed = std::move(timed),
                    .against = against.empty() ? "" : rec.name + " " + against,
                    .target = target,
                    .rounds = rec.rounds,
                    .alone = true});
  };
  const std::string wav = rec.wav.string(), tag = rec.tag;
  add("wav2hang", "", {}, [=](Round& r) {
    return run({o.exe, r.linked(rec.wav, tag + ".wav", ".hang")});
  });
  add("od -td2", "wav2hang", at_least(30), [=](Round& r) {
    return run({"od", "-An", "-v", "-td2", "-j44", wav}, r.fresh(tag + ".od").string());
  });
  add("sox text", "wav2hang", {}, [=](Round& r) {
    return run({"sox", wav, r.fresh(tag + ".dat").string()});
  });
  if (o.back_exe.empty()) return;
  const fs::path text = rec.recipe_dir / "a440.wav.hang";
  add("hang2wav", "", {}, [=](Round& r) {
    return run({o.back_exe, r.linked(text, tag + ".hang", ".wav")});
  });
  if (!o.python_back.empty()) {
    add("Python recipe", "hang2wav", at_least(30), [=](Round& r) {
      r.written.push_back(rec.recipe_dir / "a440-back.wav");
      return shell("cd " + quoted(rec.recipe_dir.string()) + " && python3 " +
                   quoted(o.python_back));
    });
  }
  add("sox text to WAV", "hang2wav", {}, [=](Round& r) {
    return run({"sox", rec.sox_text.string(), "-b", "16", r.fresh(tag + "-sox-back.wav").string()});
  });
}

// Start-up: a tiny file, linked each way, against cat; a folder of files.
void add_start_up_rows(Rows& rows, const Options& o, const Inputs& in) {
  const std::string tiny = in.tiny_wav.string();
  const int repeat = o.quick ? 5 : 20;
  rows.push_back({.key = "tiny cat",
                  .what = "tiny file, cat",
                  .timed =
                      [=](Round&) {
                        return run({"cat", tiny});
                      },
                  .repeat = repeat});
  for (const auto& [name, exe] : {std::pair{std::string("static"), o.exe},
                                  {"static-runtime", o.runtime_exe},
                                  {"shared", o.shared_exe}}) {
    if (exe.empty()) continue;
    const std::string program = exe;  // clang 14 captures no structured binding
    rows.push_back({.key = "tiny " + name,
                    .what = "tiny file, " + name + ": wav2hang / cat",
                    .timed =
                        [=](Round&) {
                          return run({program, tiny});
                        },
                    .against = "tiny cat",
                    .target = name == "static" ? at_most(1.0) : Target{},
                    .repeat = repeat});
  }
  if (o.folder_recipe.empty()) return;
  // The README's recipe for many files as it stands, its folder named, run
  // with `wav2hang` on the PATH being the program, and being cat.
  std::string recipe = o.folder_recipe;
  recipe.replace(recipe.find("DIR"), 3, quoted(in.folder.string()));
  const auto with_path = [=](const fs::path& bin) {
    return "PATH=" + quoted(bin.string()) + ":\"$PATH\"; export PATH; " + recipe;
  };
  rows.push_back({.key = "folder cat",
                  .what = "one-second files, the README's recipe: cat",
                  .timed = [=](Round&) { return shell(with_path(in.recipe_cat)); }});
  rows.push_back({.key = "folder wav2hang",
                  .what = "one-second files, the README's recipe: wav2hang / cat",
                  .timed =
                      [=](Round&) {
                        const Timing t = shell(with_path(in.recipe_wav2hang));
                        shell("rm -f " + quoted(in.folder.string()) + "/*.hang");
                        return t;
                      },
                  .against = "folder cat"});
}

// The page in each browser given against each program's whole run, both
// ways, on the same ten minutes of noise and its hang file: from the
// conversion started to its output whole in the browser, as its user waits.
void add_page_rows(Rows& rows, const Options& o, const Inputs& in) {
  if (o.page.empty() || o.back_exe.empty()) return;
  const std::string length = in.page_seconds >= 60
                                 ? std::to_string(in.page_seconds / 60) + " minutes"
                                 : std::to_string(in.page_seconds) + " seconds";
  const fs::path log = in.dir / "page-log";
  for (const auto& [program, exe, input, ending, output] :
       {std::tuple{"wav2hang", o.exe, in.page_wav, ".wav", ".hang"},
        {"hang2wav", o.back_exe, fs::path(in.page_wav.string() + ".hang"), ".hang", ".wav"}}) {
    const std::string key = std::string("page ") + program, name = std::string(program) + ending;
    const fs::path file = input;  // clang 14 captures no structured binding
    const std::string run_exe = exe, suffix = output;
    rows.push_back({.key = key,
                    .what = std::string(program) + ", " + length + " of noise (the page's file)",
                    .timed =
                        [=](Round& r) {
                          return run({run_exe, r.linked(file, name, suffix)});
                        },
                    .alone = true});
    for (const auto& [browser, path] :
         {std::pair{std::string("Chromium"), o.chromium}, {"Firefox ESR", o.firefox}}) {
      if (path.empty()) continue;
      // Named again: a lambda may not take a structured binding (clang 14).
      const std::string executable = path, which = browser;
      rows.push_back(
          {.key = key + " in " + browser,
           .what = "the page in " + browser + " / " + program + ", " + length + " of noise",
           .timed =
               [=](Round& r) {
                 return reported({"node", o.page_run, o.node_modules, o.page, executable,
                                  r.linked(file, which + "-" + name, suffix)},
                                 log);
               },
           .against = key,
           .target = at_most(5),
           .rounds = o.quick && !o.page_long ? 1 : 1 << 30,
           .alone = true});
    }
  }
}

// Figures taken once: memory, write calls, time per sample.
void add_once_rows(Rows& rows, const Options& o, const Inputs& in) {
  const fs::path log = in.dir / "log";
  // The noise's WAV through a named pipe, as a program reading a recording as it comes.
  const fs::path fifo = in.dir / "noise-pipe.wav";
  const std::vector<std::string> from_pipe = {
      "sh",
      "-c",
      "mkfifo \"$1\" && { cat \"$0\" >\"$1\" & exec \"$2\" \"$1\"; }",
      in.noise_wav.string(),
      fifo.string(),
      o.exe};
  for (const auto& [key, words, argv] :
       {std::tuple{"wav2hang memory", "a file",
                   std::vector<std::string>{o.exe, in.noise_wav.string()}},
        {"wav2hang pipe memory", "a named pipe", from_pipe}}) {
    const std::vector<std::string> command = argv;  // clang 14 captures no structured binding
    rows.push_back({.key = key,
                    .what = std::string("wav2hang peak memory, white noise from ") + words,
                    .once =
                        [=] {
                          const double mib = double(peak_kib(command, log)) / 1024;
                          fs::remove(fifo);
                          fs::remove(fifo.string() + ".hang");
                          return mib;
                        },
                    .unit = "MiB",
                    .target = at_most(16)});
  }
  // A write for every 64 KiB of the most text the noise can make, 7 bytes a sample.
  const double most_writes = double(in.samples * 7 / 65536 + 4);
  // The write calls that `command` makes to the noise's hang file.
  const auto add_writes = [&](const std::string& key, const std::string& who,
                              const std::string& command) {
    rows.push_back({.key = key,
                    .what = "hang file write calls, white noise: " + who,
                    .once = [=] { return double(output_write_calls(command, ".hang", log)); },
                    .unit = "calls",
                    .target = at_most(most_writes)});
  };
  const std::string noise = quoted(in.noise_wav.string());
  add_writes("wav2hang writes", "Linux program", quoted(o.exe) + " " + noise);
  if (!o.windows_exe.empty()) {
    add_writes("windows writes", "Windows program", "wine " + quoted(o.windows_exe) + " " + noise);
  }
  // A program's time per sample on the longest recording.
  const Recording& longest = in.recordings.back();
  const double samples = double(longest.samples());
  const auto add_per_sample = [&](const std::string& program) {
    const std::string whole = longest.name + " " + program;
    rows.push_back({.key = program + " per sample",
                    .what = program + ", " + longest.name + ", per sample",
                    .once = [=] { return best(whole) / samples * 1e9; },
                    .unit = "ns",
                    .against = whole});
  };
  add_per_sample("wav2hang");
  if (o.back_exe.empty()) return;
  const std::string text = in.noise_wav.string() + ".hang";
  rows.push_back({.key = "hang2wav memory",
                  .what = "hang2wav peak memory, white noise",
                  .once =
                      [=] {
                        return double(peak_kib({o.back_exe, text}, log)) / 1024;
                      },
                  .unit = "MiB",
                  .target = at_most(16)});
  add_per_sample("hang2wav");
}

// A Wine server that stays up for all the rounds, so that no run pays for
// starting it; before the first run, untimed.
bool start_wine(const fs::path& prefix) {
  fs::create_directories(prefix);
  setenv("WINEPREFIX", fs::absolute(prefix).c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  shell("wineserver -p && wineboot --init >/dev/null 2>&1");
  return true;
}

// The Windows program under Wine, last in a round: Wine churns through memory.
void add_windows_rows(Rows& rows, const Options& o, const Inputs& in) {
  if (o.windows_exe.empty()) return;
  const fs::path prefix = in.dir / "wine";
  rows.push_back(
      {.key = "windows white noise",
       .what = "Windows program under Wine / Linux program, white noise",
       .timed =
           [=](Round& r) {
             [[maybe_unused]] static const bool started = start_wine(prefix);
             return run({"wine", o.windows_exe, r.linked(in.noise_wav, "windows.wav", ".hang")});
           },
       .against = "wav2hang white noise"});
}

}  // namespace

std::vector<Row> make_rows(const Options& options, const Inputs& inputs) {
  Rows rows;
  add_wav2hang_rows(rows, options, inputs);
  if (!options.back_exe.empty()) add_hang2wav_rows(rows, options, inputs);
  for (const Recording& recording : inputs.recordings) add_recording_rows(rows, options, recording);
  add_start_up_rows(rows, options, inputs);
  add_page_rows(rows, options, inputs);
  add_windows_rows(rows, options, inputs);
  add_once_rows(rows, options, inputs);
  return rows;
}

bool rows_hold(const std::vector<Row>& rows) {
  std::set<std::string> keys;
  bool hold = true;
  for (const Row& row : rows) {
    if (!keys.insert(row.key).second) {
      std::fprintf(stderr, "two rows are called '%s'\n", row.key.c_str());
      hold = false;
    }
    if (!row.against.empty() && !keys.contains(row.against)) {
      std::fprintf(stderr, "row '%s' is divided by '%s', which no row before it is\n",
                   row.key.c_str(), row.against.c_str());
      hold = false;
    }
    if (!row.timed == !row.once) {
      std::fprintf(stderr, "row '%s' should be timed or taken once\n", row.key.c_str());
      hold = false;
    }
    if (row.timed && row.target.kind && row.against.empty()) {
      std::fprintf(stderr, "row '%s' has a target but no row to divide it by\n", row.key.c_str());
      hold = false;
    }
  }
  return hold;
}
