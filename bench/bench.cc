// Times wav2hang against the I/O floor and the tools a user would reach for
// instead, interleaving the commands over several rounds and keeping each
// one's best time. Prints one table of ratios.
//
//   bench_runner WAV2HANG WORKDIR [--quick]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
  double seconds;
  long peak_kib;
};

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
  rusage usage{};  // ru_maxrss is what `/usr/bin/time -f %M` reports
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    wait4(pid, &status, 0, &usage);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
  return {took.count(), usage.ru_maxrss};
}

// Best time and peak memory of each named measurement over the rounds.
std::map<std::string, Timing> best;

void keep(const std::string& name, Timing t) {
  auto [at, added] = best.try_emplace(name, t);
  if (!added && t.seconds < at->second.seconds) at->second.seconds = t.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WAV2HANG WORKDIR [--quick]\n", argv[0]);
    return 1;
  }
  const std::string exe = fs::absolute(argv[1]).string();
  const fs::path dir = argv[2];
  const bool quick = argc > 3 && std::string(argv[3]) == "--quick";
  const size_t big = (quick ? 4u : 128u) << 20;  // bytes of sample data
  const size_t slice = (quick ? 256u : 4096u) << 10;
  const int rounds = 5, tiny_runs = quick ? 5 : 20;
  fs::create_directories(dir);

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> full_scale(-32768, 32767);
  const auto noise = [&](size_t) { return int16_t(full_scale(random)); };
  const auto quiet_sine = [](size_t i) { return int16_t(std::lround(90 * std::sin(i * 0.0627))); };
  const fs::path noise_wav = dir / "noise.wav", sine_wav = dir / "sine.wav";
  const fs::path slice_wav = dir / "slice.wav", tiny_wav = dir / "tiny.wav";
  write_wav(noise_wav, 48000, big / 2, noise);
  write_wav(sine_wav, 48000, big / 2, quiet_sine);
  write_wav(slice_wav, 48000, slice / 2, noise);
  write_wav(tiny_wav, 8000, 800, quiet_sine);

  // The hang file sizes tell the I/O floor how much to write.
  run({exe, noise_wav.string()});
  run({exe, sine_wav.string()});
  const auto hang_size = [](const fs::path& wav) {
    return std::to_string(fs::file_size(wav.string() + ".hang"));
  };
  const std::string noise_hang = hang_size(noise_wav), sine_hang = hang_size(sine_wav);
  const fs::path floor_out = dir / "floor.out", od_out = dir / "od.out", sox_out = dir / "sox.dat";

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
    for (const auto& [name, wav, hang] :
         {std::tuple{"noise", noise_wav, noise_hang}, std::tuple{"sine", sine_wav, sine_hang}}) {
      const fs::path input = fresh(wav);
      fs::remove(input);
      fs::create_hard_link(wav, input);
      keep(std::string("wav2hang ") + name, run({exe, input.string()}));
      written.push_back(input.string() + ".hang");
      const Timing read = run({"dd", "if=" + wav.string(), "of=/dev/null", "bs=1M"});
      const Timing write = run({"dd", "if=/dev/zero", "of=" + fresh(floor_out).string(), "bs=1M",
                                "count=" + hang, "iflag=count_bytes"});
      keep(std::string("floor ") + name, {read.seconds + write.seconds, 0});
    }
    keep("od slice", run({"od", "-An", "-v", "-td2", "-j44", slice_wav.string()}, fresh(od_out)));
    keep("sox slice", run({"sox", slice_wav.string(), fresh(sox_out).string()}));
    for (int i = 0; i < tiny_runs; ++i) {
      keep("wav2hang tiny", run({exe, tiny_wav.string()}));
      keep("cat tiny", run({"cat", tiny_wav.string()}));
    }
  }

  for (const fs::path& path : written) fs::remove(path);

  const auto t = [](const char* name) { return best.at(name).seconds; };
  const double per_sample = t("wav2hang noise") / double(big / 2);
  const double slice_samples = double(slice / 2);
  const double peak_extra = best.at("wav2hang noise").peak_kib / 1024.0 - double(big) / (1 << 20);
  std::printf("%s: %zu MiB inputs, %d rounds, best of each\n\n", quick ? "quick" : "full",
              big >> 20, rounds);
  std::printf("| measure | value | target |\n|---|---|---|\n");
  std::printf("| wav2hang, white noise | %.3f s | |\n", t("wav2hang noise"));
  std::printf("| I/O floor, white noise | %.3f s | |\n", t("floor noise"));
  std::printf("| wav2hang, quiet sine | %.3f s | |\n", t("wav2hang sine"));
  std::printf("| I/O floor, quiet sine | %.3f s | |\n", t("floor sine"));
  std::printf("| wav2hang / floor, white noise | %.2fx | at most 2.0x |\n",
              t("wav2hang noise") / t("floor noise"));
  std::printf("| wav2hang / floor, quiet sine | %.2fx | at most 2.0x |\n",
              t("wav2hang sine") / t("floor sine"));
  std::printf("| od -td2 / wav2hang, per sample | %.1fx | at least 20x |\n",
              t("od slice") / slice_samples / per_sample);
  std::printf("| sox text / wav2hang, per sample | %.1fx | |\n",
              t("sox slice") / slice_samples / per_sample);
  std::printf("| tiny file: wav2hang / cat | %.2fx (%.2f ms / %.2f ms) | at most 1.5x |\n",
              t("wav2hang tiny") / t("cat tiny"), t("wav2hang tiny") * 1e3, t("cat tiny") * 1e3);
  std::printf("| peak memory minus data size | %.1f MiB | at most 16 MiB |\n", peak_extra);
  return 0;
}
