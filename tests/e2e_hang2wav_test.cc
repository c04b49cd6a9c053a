// Runs the built hang2wav on hang files written here, and wav2hang and
// hang2wav one after the other: what it writes, what it refuses, and what
// it leaves behind.
#include <random>

#include "e2e.h"
#include "hang2wav.h"

namespace {

using namespace e2e;
using namespace wav_files;

class BackConverter : public Converter {
 protected:
  void SetUp() override {
    Converter::SetUp();
    ASSERT_FALSE(kBackExe.empty()) << "HANG2WAV_EXE names no program";
    ASSERT_TRUE(fs::exists(kBackExe)) << kBackExe << " was not built";
    exe_ = kBackExe;
  }

  // Converts the WAV file `name` with wav2hang.
  Outcome to_hang(const std::string& name) {
    exe_ = kExe;
    const Outcome r = run({name});
    exe_ = kBackExe;
    return r;
  }

  // Writes `text` as `name` in the work folder and turns it into a WAV.
  Outcome back(const std::string& name, const std::string& text) {
    write_file(dir_ / name, text);
    return run({name});
  }
};

// What hang2wav prints on a run that succeeds.
std::string summary(uint32_t rate, size_t count, const std::string& name) {
  return std::to_string(rate) + "Hz " + kNewline + std::to_string(count) + " samples " + kNewline +
         name + ".wav" + kNewline;
}

std::vector<int16_t> every_value() {
  std::vector<int16_t> samples;
  for (int value = -32768; value <= 32767; ++value) samples.push_back(int16_t(value));
  return samples;
}

// Every 16-bit value through wav2hang and back gives the same WAV bytes, and
// that WAV through wav2hang the same text, in a name of any script.
TEST_F(BackConverter, EveryValueRoundTrips) {
  const std::vector<int16_t> samples = every_value();
  const std::string wav = canonical(44100, samples);
  for (const std::string name : {"all.wav", "árvíztűrő.wav", "日本語 🎵.wav"}) {
    SCOPED_TRACE(name);
    write_file(dir_ / name, wav);
    ASSERT_EQ(to_hang(name).status, 0);
    const std::string hang = name + ".hang";
    const Outcome r = run({hang});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, summary(44100, samples.size(), hang));
    EXPECT_TRUE(read_file(dir_ / (hang + ".wav")) == wav) << "not the WAV it came from";

    fs::rename(dir_ / (hang + ".wav"), dir_ / "again.wav");
    ASSERT_EQ(to_hang("again.wav").status, 0);
    EXPECT_TRUE(read_file(dir_ / "again.wav.hang") == read_file(dir_ / hang))
        << "not the same text";
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry);
  }
}

// Every WAV that wav2hang converts comes back through hang2wav with its rate
// and samples, whatever the rate its header holds: the edges of the 32-bit
// field and random ones, random samples of random counts. A canonical input
// comes back byte for byte; one with other chunks, as the canonical WAV of
// the same sound.
TEST_F(BackConverter, EveryConvertedWavComesBack) {
  std::mt19937 random(20261216);
  std::vector<uint32_t> rates = {0, 1, 8000, 2147483647, 2147483648u, 4294967295u};
  for (int i = 0; i < 4; ++i) rates.push_back(uint32_t(random()));
  for (size_t i = 0; i < rates.size(); ++i) {
    std::vector<int16_t> samples(random() % 3000);
    for (int16_t& sample : samples) {
      const uint32_t draw = uint32_t(random());
      sample = draw % 8 == 0 ? int16_t(draw % 16 < 8 ? -32768 : 32767) : int16_t(draw >> 16);
    }
    const bool plain = i % 2 == 0;
    const std::string wav = plain ? canonical(rates[i], samples)
                                  : riff(chunk("fmt ", fmt_payload(1, 1, rates[i], 16, u16(0))) +
                                         chunk("LIST", "INFOISFT\x05\0\0\0test\0") +
                                         chunk("data", sample_bytes(samples)));
    SCOPED_TRACE("rate " + std::to_string(rates[i]) + ", " + std::to_string(samples.size()) +
                 (plain ? " samples, canonical" : " samples, other chunks"));
    write_file(dir_ / "r.wav", wav);
    ASSERT_EQ(to_hang("r.wav").status, 0);
    const Outcome r = run({"r.wav.hang"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary(rates[i], samples.size(), "r.wav.hang"));
    EXPECT_TRUE(read_file(dir_ / "r.wav.hang.wav") == canonical(rates[i], samples))
        << "not the sound it came from";
  }
}

// The text wav2hang writes on Linux and on Windows, and what people's own
// programs and editors write, give the same WAV on either system.
TEST_F(BackConverter, ReadsTheTextOfEitherSystemAndOfEditors) {
  const std::string wav = canonical(8000, {1, -2, 32767, -32768});
  for (const std::string text : {"8000\n1 -2 32767 -32768 ", "8000\r\n1 -2 32767 -32768 ",
                                 "\xef\xbb\xbf"
                                 "8000\r\n1\r\n-2\r\n32767\r\n-32768\r\n",
                                 "8000\n+1\t-02\n32767\n-32768", "+8000\r1\r-2\r32767\r-32768\r"}) {
    SCOPED_TRACE(text);
    const Outcome r = back("a.hang", text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(8000, 4, "a.hang"));
    EXPECT_TRUE(read_file(dir_ / "a.hang.wav") == wav);
  }
  // No samples, with or without a line break after the rate.
  for (const std::string text : {"8000\n", "8000"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(back("empty.hang", text).status, 0);
    EXPECT_TRUE(read_file(dir_ / "empty.hang.wav") == canonical(8000, {}));
  }
}

// Values out of range are clipped to the nearer end, and counted, one as
// much as many.
TEST_F(BackConverter, ClippedSamplesAreCountedOnStandardError) {
  const struct {
    std::string text;
    std::vector<int16_t> samples;
    int clipped;
  } cases[] = {
      {"16000\n40000 -40000 5 32768 123456789012345678901234567890 ",
       {32767, -32768, 5, 32767, 32767},
       4},
      {"16000\n1 -32769 2", {1, -32768, 2}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome r = back("loud.hang", c.text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, std::to_string(c.clipped) +
                         " minta kivul esett a 16 bites tartomanyon, a szelere vagva" + kNewline);
    EXPECT_EQ(r.out, summary(16000, c.samples.size(), "loud.hang"));
    EXPECT_TRUE(read_file(dir_ / "loud.hang.wav") == canonical(16000, c.samples));
  }
}

// What is not a hang file is status 4, with where it goes wrong; the old WAV
// is kept and nothing else is left.
TEST_F(BackConverter, RefusesWhatIsNotAHangFileSayingWhere) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "1. sor, 1. oszlop: ures fajl"},
      {"44.1k\n1 2 ", "1. sor, 1. oszlop: hibas mintaveteli frekvencia: `44.1k`"},
      {"-8000\n", "1. sor, 1. oszlop: hibas mintaveteli frekvencia: `-8000`"},
      {"8000;\r\n1;2;3\r\n", "1. sor, 1. oszlop: hibas mintaveteli frekvencia: `8000;`"},
      {"8000 1 2 ", "1. sor, 6. oszlop: a frekvencia soraban mas is all: `1`"},
      {"8000\r1 x 3", "1. sor, 8. oszlop: hibas minta: `x`"},
      {"\xef\xbb\xbf"
       "8000 x",
       "1. sor, 6. oszlop: a frekvencia soraban mas is all: `x`"},
      {"8000\r\n1 2\r\n3 x 4", "3. sor, 3. oszlop: hibas minta: `x`"},
      {"8000\n1.5 ", "2. sor, 1. oszlop: hibas minta: `1.5`"},
      {"8000\r\n1,2,3,4\r\n", "2. sor, 1. oszlop: hibas minta: `1,2,3,4`"},
      {std::string("8000\n1 \0", 8), "2. sor, 3. oszlop: hibas minta: `\\x00`"},
      {"8000\n" + std::string(40, '7') + "x",
       "2. sor, 1. oszlop: hibas minta: `" + std::string(32, '7') + "...`"},
      {canonical(8000, {1, 2}),
       "1. sor, 1. oszlop: ez WAV fajl: a wav2hang olvassa: `RIFF(\\x00\\x00\\x00WAVEfmt`"},
  };
  for (const auto& [text, where] : refused) {
    SCOPED_TRACE(text);
    write_file(dir_ / "a.hang.wav", "an old WAV");
    const Outcome r = back("a.hang", text);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Nem hang fajl: `a.hang`, " + where + kNewline);
    EXPECT_EQ(read_file(dir_ / "a.hang.wav"), "an old WAV");
    EXPECT_EQ(left_besides({"a.hang", "a.hang.wav"}), std::vector<std::string>{});
  }
}

// Deep in a large file, where the reader's pieces cut the token at fault in
// two, on a line that began two pieces before: its line and column count
// every piece before, and the quote holds both halves.
TEST_F(BackConverter, RefusalDeepInAFileQuotesTheWholeToken) {
  std::string text = "8000\n";
  uint64_t lines = 1;
  while (text.size() < 2 * kPieceBytes - 64) {
    text += "1000 -1000 1000 -1000\n";
    ++lines;
  }
  text += std::string(3 * kPieceBytes - 3 - text.size(), ' ');
  const uint64_t column = text.size() - text.rfind('\n');
  text += "12x4567 5\n";
  const Outcome r = back("deep.hang", text);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "Nem hang fajl: `deep.hang`, " + std::to_string(lines + 1) + ". sor, " +
                       std::to_string(column) + ". oszlop: hibas minta: `12x4567`" + kNewline);
}

TEST_F(BackConverter, CommandLineNeedsExactlyOneArgument) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.hang", "b.hang"}, {"a", "b", "c"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Hasznalat: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" [input.hang]" + kNewline)) << r.err;
  }
}

TEST_F(BackConverter, UnopenableInputIsStatus2) {
  fs::create_directory(dir_ / "folder.hang");
  for (std::string name : {"missing.hang", "folder.hang", ""}) {
    const Outcome r = run({name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "nem letezik: `" + name + "`" + kNewline);
    EXPECT_FALSE(fs::exists(dir_ / (name + ".wav")));
  }
}

TEST_F(BackConverter, UnwritableOutputIsStatus3) {
  fs::create_directory(dir_ / "a.hang.wav");
  const Outcome r = back("a.hang", "8000\n1 2 ");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, summary(8000, 2, "a.hang"));
  EXPECT_EQ(r.err, "nem irhato: `a.hang.wav`" + kNewline);
  EXPECT_TRUE(fs::is_directory(dir_ / "a.hang.wav"));
  EXPECT_EQ(left_besides({"a.hang", "a.hang.wav"}), std::vector<std::string>{});
}

// Linux: a pipe for input; standard output that loses what was printed; a
// file size limit.
class LinuxBackConverter : public BackConverter {
 protected:
  void SetUp() override {
    if (kWine) GTEST_SKIP() << "named pipes, /dev/full and ulimit are Linux cases";
    BackConverter::SetUp();
  }
};

TEST_F(LinuxBackConverter, ReadsFromANamedPipe) {
  const fs::path pipe = dir_ / "pipe.hang";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::vector<int16_t> samples(3 << 20);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7);
  const std::string text = hang_text(8000, samples);
  bool sent = false;
  PipeFeeder feeder(pipe, [&] { return std::exchange(sent, true) ? std::string() : text; });
  const Outcome r = run({"pipe.hang"});
  feeder.stop();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(dir_ / "pipe.hang.wav") == canonical(8000, samples));
}

// 64 Mi samples, the most a test here can write in good time (the WAV's
// limit is 2 Gi): from a file and from a named pipe, which cannot be sized
// beforehand, the memory stays a few MiB, for each piece's samples are
// written before the next is read, and the WAV is exact.
TEST_F(LinuxBackConverter, MemoryStaysSmallWhateverTheSize) {
  if (kQemu) GTEST_SKIP() << "the runner's own memory would be measured";
  if (!env("WAV2HANG_SANITIZED").empty())
    GTEST_SKIP() << "the sanitizer's memory would be measured";
  const LargeRecording large = large_recording();
  write_file(dir_ / "big.hang", large.text);
  ASSERT_EQ(mkfifo((dir_ / "pipe.hang").c_str(), 0600), 0);
  for (const std::string name : {"big.hang", "pipe.hang"}) {
    SCOPED_TRACE(name);
    bool sent = false;
    PipeFeeder feeder(dir_ / "pipe.hang",
                      [&] { return std::exchange(sent, true) ? std::string() : large.text; });
    const Outcome r = run_measured({name});
    feeder.stop();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary(8000, large.samples, name));
    EXPECT_TRUE(read_file(dir_ / (name + ".wav")) == large.wav) << "not the WAV of the text";
    EXPECT_LE(r.peak_kib, 16 * 1024);
    fs::remove(dir_ / (name + ".wav"));
  }
}

// A text refused in its last bytes, after megabytes of samples were
// written: the old WAV stays as it was, whether its path is a file of its
// own, a symbolic link or one of two names of a file, and nothing else is
// left. The same text mended converts through each of them. (Wine shows a
// symbolic link as the file it names: there, the hard link alone.)
TEST_F(BackConverter, LateRefusalLeavesTheOldWavAsItWas) {
  std::vector<int16_t> samples(1 << 20);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7919);
  const std::string good = hang_text(8000, samples);
  const std::string bad = good + "x";
  const std::string old_wav = canonical(8000, {1, 2, 3});
  const std::vector<std::string> ways = {"a file of its own", "a symbolic link", "a hard link"};
  for (const std::string& way : ways) {
    if (kWine && way == ways[1]) continue;
    SCOPED_TRACE(way);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry);
    const fs::path wav = dir_ / "a.hang.wav";
    const fs::path target = way == ways[0] ? wav : dir_ / "target.wav";
    write_file(target, old_wav);
    if (way == ways[1]) fs::create_symlink("target.wav", wav);
    if (way == ways[2]) fs::create_hard_link(target, wav);
    const Outcome refused = back("a.hang", bad);
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(read_file(target) == old_wav) << "the old WAV was changed";
    EXPECT_EQ(fs::is_symlink(wav), way == ways[1]);
    EXPECT_EQ(left_besides({"a.hang", "a.hang.wav", "target.wav"}), std::vector<std::string>{});
    const Outcome converted = back("a.hang", good);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(read_file(target) == canonical(8000, samples)) << "not the WAV of the text";
    EXPECT_EQ(left_besides({"a.hang", "a.hang.wav", "target.wav"}), std::vector<std::string>{});
  }
}

// A text at fault is said before a WAV that cannot be written: the text is
// read to its end whatever the output.
TEST_F(BackConverter, TextAtFaultIsSaidBeforeAnUnwritableWav) {
  fs::create_directory(dir_ / "a.hang.wav");
  const Outcome r = back("a.hang", "8000\n1 2 x");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Nem hang fajl: `a.hang`, 2. sor, 5. oszlop: hibas minta: `x`" + kNewline);
  EXPECT_TRUE(fs::is_directory(dir_ / "a.hang.wav"));
  EXPECT_EQ(left_besides({"a.hang", "a.hang.wav"}), std::vector<std::string>{});
}

TEST_F(LinuxBackConverter, UnwritableStandardOutputIsStatus5) {
  write_file(dir_ / "a.hang", "8000\n7 -8 ");
  for (Output output : {Output::kDevFull, Output::kClosed}) {
    const Outcome r = run({"a.hang"}, {}, output);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "Hiba kiiraskor\n");
    EXPECT_TRUE(read_file(dir_ / "a.hang.wav") == canonical(8000, {7, -8}));
  }
}

TEST_F(LinuxBackConverter, FileSizeLimitIsStatus3AndKeepsTheOldWav) {
  std::vector<int16_t> samples(100000, -12345);
  write_file(dir_ / "a.hang", hang_text(8000, samples));
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing" : "new");
    if (existing) write_file(dir_ / "a.hang.wav", "an old WAV");
    const Outcome r = run({"a.hang"}, {"sh", "-c", "ulimit -f 64; exec \"$0\" \"$@\""});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "nem irhato: `a.hang.wav`\n");
    if (existing) {
      EXPECT_EQ(read_file(dir_ / "a.hang.wav"), "an old WAV");
    } else {
      EXPECT_FALSE(fs::exists(dir_ / "a.hang.wav"));
    }
    EXPECT_EQ(left_besides({"a.hang", "a.hang.wav"}), std::vector<std::string>{});
  }
}

// The Windows program expands wildcards itself, as Windows shells leave them to it.
TEST_F(BackConverter, WindowsExpandsWildcards) {
  if (!kWine) GTEST_SKIP() << "wildcards are expanded by the shell on Linux";
  write_file(dir_ / "árvíztűrő.hang", "8000\n5 ");
  const Outcome r = run({"árv*.hang"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, summary(8000, 1, "árvíztűrő.hang"));
  EXPECT_TRUE(read_file(dir_ / "árvíztűrő.hang.wav") == canonical(8000, {5}));
}

}  // namespace
