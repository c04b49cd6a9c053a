// The benchmark's table: each row a command that the rounds time (or a
// figure taken once after them), the row it is divided by, its target and
// what it reports.
#ifndef WAV2HANG_TABLE_H_
#define WAV2HANG_TABLE_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inputs.h"
#include "process.h"

struct Options {
  fs::path dir;
  std::string exe, back_exe, python_back, avx2_exe, table_exe, back_avx2_exe, back_swar_exe;
  std::string runtime_exe, shared_exe, windows_exe;
  std::string folder_recipe;  // the README's recipe for many files, its folder written DIR
  // The page in browsers: its file, the script that runs it once, puppeteer-core's folder.
  std::string page, page_run, node_modules, chromium, firefox;
  bool quick = false, tmpfs = false, trace = false;
  bool page_long = false;  // the page on ten minutes in every round, --quick or not
};

// One round's files: every output gets a name of its own, and the round
// after deletes them all, and waits for that to reach the disk, first.
struct Round {
  int number;
  fs::path dir;
  std::vector<fs::path> written;

  fs::path fresh(const std::string& name) {
    std::string file = "r";
    file.append(std::to_string(number)).append("_").append(name);
    written.push_back(dir / file);
    return written.back();
  }
  // A new name for `source`, and its output (the name with `suffix`) to delete.
  std::string linked(const fs::path& source, const std::string& name, const std::string& suffix) {
    const fs::path input = fresh(name);
    fs::create_hard_link(source, input);
    written.push_back(input.string() + suffix);
    return input.string();
  }
  void clear() {
    for (const fs::path& path : written) fs::remove(path);
    written.clear();
  }
};

// A row's target: its value at most, or at least, `ratio`.
struct Target {
  char kind = 0;  // '<' at most, '>' at least, 0 none
  double value = 0;
};
inline Target at_most(double value) {
  return {'<', value};
}
inline Target at_least(double value) {
  return {'>', value};
}

struct Row {
  std::string key{};                      // how other rows name it
  std::string what{};                     // the report's words
  std::function<Timing(Round&)> timed{};  // one run in a round; or
  std::function<double()> once{};         // a figure taken after the rounds
  std::string unit{};                     // of that figure
  std::string against{};                  // the row whose time this one's is divided by (or,
                                          // for a figure, the row it is taken from)
  Target target{};
  int rounds = 1 << 30;  // in at most this many rounds
  int repeat = 1;        // runs a round
  bool alone = false;    // each run after the writes before it reached the disk
};

// The fastest, the median and the slowest time of the row `key` over the rounds.
double best(const std::string& key);
double median(const std::string& key);
double worst(const std::string& key);

// Every row, in the order the rounds run them and the report gives them.
std::vector<Row> make_rows(const Options& options, const Inputs& inputs);

// True when every key is unique, every row divided by another names one
// before it, each row is timed or taken once, and every timed row with a
// target is divided by another; else says which, before any input is written.
bool rows_hold(const std::vector<Row>& rows);

#endif  // WAV2HANG_TABLE_H_
