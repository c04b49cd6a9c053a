// Times wav2hang and hang2wav against their I/O floors and the tools a user
// would reach for instead. Every measure is a row of one table: the command
// a round runs (or a figure taken once after the rounds), the row its time
// is divided by, its target and what it reports. The rounds interleave the
// rows; the report walks the same table and gives each row's best and
// median, with the spread, and whether it meets its target. The other tools
// are compared by whole runs on the same recordings, as a user would time
// them: five minutes of 44.1 kHz sound, and an hour.
//
//   bench_runner WORKDIR --exe=WAV2HANG [--back-exe=HANG2WAV] [--python-back=RECIPE.py]
//                [--avx2-exe=P] [--table-exe=P] [--back-avx2-exe=P] [--back-swar-exe=P]
//                [--runtime-exe=P] [--shared-exe=P] [--windows-exe=P] [--folder-recipe=P]
//                [--page=P --page-run=P --node-modules=P [--chromium=P] [--firefox=P]
//                 [--page-long]]
//                [--quick] [--tmpfs] [--trace]
//
// --python-back is the README's Python recipe for the way back to sound,
// which reads a440.wav.hang in its folder and writes a440-back.wav.
// --avx2-exe and --table-exe are wav2hang held to AVX2 and to its table,
// --back-avx2-exe and --back-swar-exe hang2wav held to AVX2 and to no vector
// path (SWAR). --runtime-exe and --shared-exe are wav2hang linked as the
// Debian package links it and linked normally, timed on a tiny file beside
// the static one; --windows-exe is timed under Wine beside the Linux program.
// --folder-recipe is a file holding the README's recipe for many files.
// --page is the page that converts in a browser, timed in each browser given
// (its executable) by the script --page-run, with puppeteer-core from
// --node-modules, beside the programs on ten minutes of sound.
// --quick times small inputs and five seconds of sound, not the hour, and
// the page once on ten seconds; with --page-long, on ten minutes in every
// round, as without --quick.
// --tmpfs puts every input and output in /dev/shm, where no write-back to a
// disk swings the figures. --trace prints every run's time on standard error.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "table.h"

namespace {

// Every option, as `--name=PATH` or the flag `--name`.
// The text of `path`; empty where it cannot be read.
std::string text_of(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool parse(int argc, char** argv, Options& options) {
  std::string recipe_file;
  const std::map<std::string, std::string*> paths = {{"--exe", &options.exe},
                                                     {"--back-exe", &options.back_exe},
                                                     {"--python-back", &options.python_back},
                                                     {"--avx2-exe", &options.avx2_exe},
                                                     {"--table-exe", &options.table_exe},
                                                     {"--back-avx2-exe", &options.back_avx2_exe},
                                                     {"--back-swar-exe", &options.back_swar_exe},
                                                     {"--runtime-exe", &options.runtime_exe},
                                                     {"--shared-exe", &options.shared_exe},
                                                     {"--windows-exe", &options.windows_exe},
                                                     {"--folder-recipe", &recipe_file},
                                                     {"--page", &options.page},
                                                     {"--page-run", &options.page_run},
                                                     {"--node-modules", &options.node_modules},
                                                     {"--chromium", &options.chromium},
                                                     {"--firefox", &options.firefox}};
  const std::map<std::string, bool*> flags = {{"--quick", &options.quick},
                                              {"--tmpfs", &options.tmpfs},
                                              {"--trace", &options.trace},
                                              {"--page-long", &options.page_long}};
  if (argc < 2) return false;
  options.dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    if (const auto flag = flags.find(arg); flag != flags.end()) {
      *flag->second = true;
    } else if (const auto path = paths.find(arg.substr(0, equals));
               path != paths.end() && equals != std::string::npos) {
      *path->second = fs::absolute(arg.substr(equals + 1)).string();
    } else {
      return false;
    }
  }
  if (!recipe_file.empty()) {
    options.folder_recipe = text_of(recipe_file);
    if (options.folder_recipe.find("DIR") == std::string::npos) {
      std::fprintf(stderr, "%s holds no recipe with a folder DIR\n", recipe_file.c_str());
      return false;
    }
  }
  return !options.exe.empty();
}

// Every time each row took, by its key.
std::map<std::string, std::vector<Timing>> times;

}  // namespace

double best(const std::string& key) {
  const std::vector<Timing>& t = times.at(key);
  return std::min_element(t.begin(), t.end(), [](auto a, auto b) { return a.seconds < b.seconds; })
      ->seconds;
}

double median(const std::string& key) {
  std::vector<double> seconds;
  for (const Timing& t : times.at(key)) seconds.push_back(t.seconds);
  std::sort(seconds.begin(), seconds.end());
  const size_t n = seconds.size();
  return n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
}

double worst(const std::string& key) {
  double most = 0;
  for (const Timing& t : times.at(key)) most = std::max(most, t.seconds);
  return most;
}

namespace {

bool trace = false;

// Times every row once, and each row that runs alone after the writes
// before it reached the disk, as a user's run would start.
void run_round(const std::vector<Row>& rows, Round& round) {
  for (const Row& row : rows) {
    if (!row.timed || round.number >= row.rounds) continue;
    for (int i = 0; i < row.repeat; ++i) {
      if (row.alone) sync();
      const Timing t = row.timed(round);
      if (trace)
        std::fprintf(stderr, "%s %.4f %.4f %.4f\n", row.key.c_str(), t.seconds, t.user, t.system);
      times[row.key].push_back(t);
    }
  }
}

// The rounds interleave the rows, so that a slow moment of the machine
// touches them all alike.
void run_rounds(const std::vector<Row>& rows, const fs::path& dir, int rounds) {
  Round round{0, dir, {}};
  for (; round.number < rounds; ++round.number) {
    round.clear();
    sync();
    run_round(rows, round);
  }
  round.clear();
}

std::string text(const char* pattern, auto... values) {
  char out[200];
  std::snprintf(out, sizeof out, pattern, values...);
  return out;
}

// A timed row's best and median: its seconds, or its ratio to the row it is
// divided by, with both times.
std::pair<std::string, std::string> timed_figures(const Row& row) {
  const std::string& key = row.key;
  const std::string spread = text(", spread %.3f-%.3f s", best(key), worst(key));
  if (row.against.empty()) {
    return {text("%.3f s", best(key)), text("%.3f s", median(key)) + spread};
  }
  const std::string& other = row.against;
  return {text("%.2fx (%.3f s / %.3f s)", best(key) / best(other), best(key), best(other)),
          text("%.2fx (%.3f s / %.3f s)", median(key) / median(other), median(key), median(other)) +
              spread};
}

// The value a target is held to: a timed row's best ratio, or a figure.
double held_value(const Row& row, double figure) {
  return row.timed ? best(row.key) / best(row.against) : figure;
}

void report_row(const Row& row, bool quick) {
  std::string best_text, median_text, target_text, met;
  double figure = 0;
  if (row.timed) {
    std::tie(best_text, median_text) = timed_figures(row);
  } else {
    figure = row.once();
    best_text = text("%.3g %s", figure, row.unit.c_str());
  }
  if (row.target.kind) {
    const bool most = row.target.kind == '<';
    target_text = text("at %s %g%s", most ? "most" : "least", row.target.value,
                       row.timed ? "x" : (" " + row.unit).c_str());
    const double value = held_value(row, figure);
    // The quick inputs are too small to judge by.
    if (!quick) met = (most ? value <= row.target.value : value >= row.target.value) ? "yes" : "no";
  }
  std::printf("| %s | %s | %s | %s | %s |\n", row.what.c_str(), best_text.c_str(),
              median_text.c_str(), target_text.c_str(), met.c_str());
}

void report(const std::vector<Row>& rows, const Options& options, int rounds) {
  std::printf("%s%s: %d rounds\n\n", options.quick ? "quick" : "full",
              options.tmpfs ? ", on a memory file system" : "", rounds);
  std::printf("| measure | best | median | target | met |\n|---|---|---|---|---|\n");
  for (const Row& row : rows) report_row(row, options.quick);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s WORKDIR --exe=WAV2HANG [options: see bench.cc]\n", argv[0]);
    return 1;
  }
  if (options.tmpfs) options.dir = "/dev/shm/wav2hang-bench-" + std::to_string(getpid());
  fs::create_directories(options.dir);
  Inputs inputs = name_inputs(options.dir, options.quick);
  if (options.page_long) inputs.page_seconds = 600;
  std::vector<Row> rows = make_rows(options, inputs);
  if (!rows_hold(rows)) return 1;
  write_inputs(inputs, options.exe);
  trace = options.trace;
  const int rounds = 5;
  run_rounds(rows, options.dir, rounds);
  report(rows, options, rounds);
  if (!options.windows_exe.empty()) shell("wineserver -k");
  if (options.tmpfs) fs::remove_all(options.dir);
  return 0;
}
