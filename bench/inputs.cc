// The recordings and texts that the benchmark times the programs on.
#include "inputs.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>

#include "process.h"
#include "wav_files.h"

namespace {

// A canonical 16-bit mono WAV file of `count` samples made by `sample(i)`.
template <typename Make>
void write_wav(const fs::path& path, uint32_t rate, size_t count, Make sample) {
  using namespace wav_files;
  // The header's size fields are 32 bits wide, so the samples must stay under 4 GiB: an hour at
  // 44100 Hz is 158760000 samples, or 317520000 bytes.
  const auto bytes = uint32_t(count * 2);
  std::ofstream out(path, std::ios::binary);
  // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36 more than the
  // samples take.
  out << riff(chunk("fmt ", fmt_payload(1, 1, rate, 16)) + "data" + u32(bytes), 36 + bytes);
  std::vector<int16_t> block;
  // Only the inner loop advances i; writing blocks of 65536 samples keeps an hour of sound from
  // being held in memory whole.
  for (size_t i = 0; i < count;) {
    block.clear();
    for (; i < count && block.size() < (1 << 16); ++i) block.push_back(sample(i));
    out << sample_bytes(block);
  }
}

// The noise files all draw on this one generator, so the samples of each depend on what was
// written before it; the fixed seed repeats them only while the order of writing stays the same.
std::mt19937 random_bits(12345);

int16_t noise(size_t) {
  return int16_t(std::uniform_int_distribution<int>(-32768, 32767)(random_bits));
}

// Stays within -90 to 90 and repeats about every 100 samples (2 pi / 0.0627).
int16_t quiet_sine(size_t i) {
  return int16_t(std::lround(90 * std::sin(double(i) * 0.0627)));
}

Recording name_recording(const fs::path& dir, const std::string& name, int seconds, int rounds) {
  const std::string tag = std::to_string(seconds) + "s";
  const fs::path folder = dir / ("recording-" + tag);
  return {name,
          tag,
          seconds,
          rounds,
          folder / "sound.wav",
          folder / "python-back",
          folder / "sound.dat"};
}

void write_recording(const Recording& recording, const std::string& wav2hang) {
  fs::create_directories(recording.recipe_dir);
  write_wav(recording.wav, Recording::kRate, recording.samples(), noise);
  run({wav2hang, recording.wav.string()});
  // The program leaves its output beside the WAV, so it is moved to the name the recipe reads.
  fs::rename(recording.wav.string() + ".hang", recording.recipe_dir / "a440.wav.hang");
  run({"sox", recording.wav.string(), recording.sox_text.string()});
}

}  // namespace

Inputs name_inputs(const fs::path& dir, bool quick) {
  Inputs in{dir,
            (quick ? size_t{2} : size_t{64}) << 20,
            dir / "noise.wav",
            dir / "sine.wav",
            dir / "tiny.wav",
            dir / "page" / "noise.wav",
            quick ? 10 : 600,
            dir / "folder",
            quick ? 100 : 1000,
            dir / "recipe-wav2hang",
            dir / "recipe-cat",
            {}};
  if (quick) {
    in.recordings.push_back(name_recording(dir, "five seconds", 5, 5));
  } else {
    in.recordings.push_back(name_recording(dir, "five minutes", 300, 5));
    // The longest goes last, since the time per sample is worked out on the last recording.
    in.recordings.push_back(name_recording(dir, "an hour", 3600, 1));
  }
  return in;
}

void write_inputs(const Inputs& in, const std::string& wav2hang) {
  fs::create_directories(in.folder);
  // A relative target would be looked up from the link's own folder, so the program's path is made
  // absolute.
  for (const auto& [bin, program] :
       {std::pair{in.recipe_wav2hang, fs::absolute(wav2hang)}, {in.recipe_cat, "/bin/cat"}}) {
    fs::create_directories(bin);
    fs::create_symlink(program, bin / "wav2hang");
  }
  write_wav(in.noise_wav, 48000, in.samples, noise);
  write_wav(in.sine_wav, 48000, in.samples, quiet_sine);
  write_wav(in.tiny_wav, 8000, 800, quiet_sine);
  fs::create_directories(in.page_wav.parent_path());
  write_wav(in.page_wav, Recording::kRate, size_t(in.page_seconds) * Recording::kRate, noise);
  run({wav2hang, in.page_wav.string()});
  for (int i = 0; i < in.folder_files; ++i) {
    write_wav(in.folder / ("speech " + std::to_string(i) + ".wav"), 44100, 44100, noise);
  }
  // hang2wav is timed on these texts, and their sizes set how much wav2hang's floor writes.
  run({wav2hang, in.noise_wav.string()});
  run({wav2hang, in.sine_wav.string()});
  for (const Recording& recording : in.recordings) write_recording(recording, wav2hang);
}
