// Runs the built program on WAV files written here and checks all it leaves
// behind: what it converts, what it refuses, names, pipes and real writers.
#include "e2e.h"

namespace {

using namespace e2e;
using namespace wav_files;

// Wine creates its prefix on first use and says so on standard error: do that
// before any case runs, so that the cases see only the program's own output.
// A wine server that stays up for the whole run keeps a case from starting
// just as the previous case's server shuts down.
class WinePrefix : public testing::Environment {
  void SetUp() override {
    if (kWine) {
      std::system("wineserver -k 2>/dev/null; wineserver -w 2>/dev/null");
      ASSERT_EQ(std::system(
                    "mkdir -p \"$WINEPREFIX\" && wineserver -p && wineboot --init >/dev/null 2>&1"),
                0);
    }
  }
  void TearDown() override {
    if (kWine) std::system("wineserver -k; wineserver -w");
  }
};
testing::Environment* const kWinePrefix = testing::AddGlobalTestEnvironment(new WinePrefix);

// Files that convert: the hang file must hold exactly the expected samples.
struct Accepted {
  const char* name;
  std::string file;
  uint32_t rate;
  std::vector<int16_t> samples;
  uint32_t announced;  // the sample count that the summary shows
};

std::vector<Accepted> accepted_files() {
  // 0x0a0d and 0x1a1a hold CR LF and Ctrl-Z bytes, which a text-mode read on Windows would mangle.
  const std::vector<int16_t> edges = {0,    1,     -1,     9,     -10,    99,
                                      -100, 12345, -32768, 32767, 0x0a0d, 0x1a1a};
  const std::vector<int16_t> three = {-5, 0, 300};
  const std::string fmt = chunk("fmt ", fmt_payload(1, 1, 22050, 16));
  const std::string data = chunk("data", sample_bytes(three));
  return {
      {"canonical", canonical(44100, edges), 44100, edges, 12},
      {"no samples", canonical(8000, {}), 8000, {}, 0},
      {"odd data size ignores the last byte",
       riff(fmt + "data" + u32(7) + sample_bytes(three) + "\x7f" + "\0"), 22050, three, 3},
      {"chunks after the data are ignored", riff(fmt + data + chunk("LIST", "INFOISFT")), 22050,
       three, 3},
      {"LIST chunk before the data",
       riff(fmt + chunk("LIST", "INFOISFT" + u32(14) + "Lavf59.27.100" + "\0") + data), 22050,
       three, 3},
      {"18-byte fmt chunk", riff(chunk("fmt ", fmt_payload(1, 1, 16000, 16, u16(0))) + data), 16000,
       three, 3},
      {"odd-sized chunk is padded", riff(fmt + chunk("fact", "abc") + data), 22050, three, 3},
      {"data before fmt", riff(data + fmt), 22050, three, 3},
      {"chunk larger than the reader's view",
       riff(chunk("JUNK", std::string(200000, 'j')) + fmt + data), 22050, three, 3},
      {"short fmt chunk skipped", riff(chunk("fmt ", "tiny") + fmt + data), 22050, three, 3},
      {"wrong RIFF size", riff(fmt + data, 0xffffffff), 22050, three, 3},
      {"not RIFF: fixed offsets",
       "RIFX" + canonical(11025, three).substr(4, 40) + sample_bytes(three), 11025, three, 3},
      {"highest rate", canonical(0xffffffff, three), 0xffffffff, three, 3},
  };
}

TEST_F(Converter, ConvertsEveryAcceptedLayout) {
  for (const Accepted& c : accepted_files()) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "in.wav.hang");
    const Outcome r = convert("in.wav", c.file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, header_text(c.file, c.rate, 1, 16, 1, c.announced) + "in.wav.hang");
    EXPECT_EQ(read_file(dir_ / "in.wav.hang"), hang_text(c.rate, c.samples));
  }
}

// Files that are refused: message, status, and no hang file.
struct Refused {
  const char* name;
  std::string file;
  int status;
  uint32_t rate;
  unsigned channels, bits, mode;
  uint32_t announced;
};

std::vector<Refused> refused_files() {
  const std::string only_format = "Csak 16 bites mono PCM (mode 1) wav formatum tamogatott";
  const std::vector<int16_t> four = {1, 2, 3, 4};
  const std::string full = canonical(8000, four);
  const std::string fmt = chunk("fmt ", fmt_payload(1, 1, 8000, 16));
  return {
      {"stereo", canonical(8000, four, 1, 2, 16), 4, 8000, 2, 16, 1, 4},
      {"8-bit", canonical(8000, four, 1, 1, 8), 4, 8000, 1, 8, 1, 4},
      {"24-bit", canonical(8000, four, 1, 1, 24), 4, 8000, 1, 24, 1, 4},
      {"float", canonical(8000, four, 3, 1, 32), 4, 8000, 1, 32, 3, 4},
      {"extensible",
       riff(chunk("fmt ", fmt_payload(0xfffe, 1, 8000, 16, u16(22) + std::string(22, 'x'))) +
            chunk("data", sample_bytes(four))),
       4, 8000, 1, 16, 65534, 4},
      {"no fmt chunk", riff(chunk("data", sample_bytes(four))), 4, 0, 0, 0, 0, 4},
      {"empty file", "", 4, 0, 0, 0, 0, 0},
      {"fmt cut short", full.substr(0, 30), 4, 0, 0, 0, 0, 0},
      {"data larger than the file", canonical_announcing(100, sample_bytes(four)), 6, 8000, 1, 16,
       1, 50},
      {"no data chunk", riff(fmt + chunk("LIST", "INFO")), 6, 8000, 1, 16, 1, 0},
      {"header cut after fmt", full.substr(0, 36), 6, 8000, 1, 16, 1, 0},
      {"header cut in the data chunk header", full.substr(0, 40), 6, 8000, 1, 16, 1, 0},
      {"odd byte missing from the last sample", canonical_announcing(4, "\x01\x02\x03"), 6, 8000, 1,
       16, 1, 2},
      {"not RIFF and shorter than 44 bytes", "RIFX" + full.substr(4, 36), 6, 8000, 1, 16, 1, 0},
  };
}

TEST_F(Converter, RefusesWhatItCannotConvert) {
  for (const Refused& c : refused_files()) {
    SCOPED_TRACE(c.name);
    const Outcome r = convert("in.wav", c.file);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, header_text(c.file, c.rate, c.channels, c.bits, c.mode, c.announced));
    EXPECT_EQ(r.err, (c.status == 4 ? "Csak 16 bites mono PCM (mode 1) wav formatum tamogatott"
                                    : "Hiba olvasaskor") +
                         kNewline);
    EXPECT_FALSE(fs::exists(dir_ / "in.wav.hang"));
  }
}

// A file cut anywhere in its header or samples is refused cleanly: status 4
// while the fmt chunk is incomplete, 6 after it, never a crash or a hang file.
TEST_F(Converter, FileCutAtEveryLengthIsRefused) {
  const std::string full = canonical(8000, {1, -1, 2, -2, 3, -3, 4, -4});
  ASSERT_EQ(full.size(), 60u);
  for (size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string cut = full.substr(0, length);
    const Outcome r = convert("cut.wav", cut);
    const bool has_format = length >= 36;
    EXPECT_EQ(r.status, has_format ? 6 : 4);
    EXPECT_EQ(r.out, has_format ? header_text(cut, 8000, 1, 16, 1, length >= 44 ? 8 : 0)
                                : header_text(cut, 0, 0, 0, 0, 0));
    EXPECT_FALSE(fs::exists(dir_ / "cut.wav.hang"));
  }
}

// 4 GiB, and just under the 2 GiB that a 32-bit process can address, announced in 60 bytes.
TEST_F(Converter, HugeAnnouncedDataNeedsNoHugeMemory) {
  for (uint32_t announced : {0xffffffffu, 0x7ffffffeu}) {
    write_file(dir_ / "lie.wav", canonical_announcing(announced, std::string(16, '\x11')));
    const Outcome r = run_measured({"lie.wav"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, "Hiba olvasaskor" + kNewline);
    EXPECT_NE(r.out.find(std::to_string(announced / 2) + " samples "), std::string::npos);
    if (!kWine) {
      EXPECT_LT(r.peak_kib, 64 * 1024);
    }
  }
}

TEST_F(Converter, CommandLineNeedsExactlyOneArgument) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.wav", "b.wav"}, {"a", "b", "c"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, 11), "Hasznalat: ");
    EXPECT_EQ(r.err.substr(r.err.size() - 12 - kNewline.size()), " [input.wav]" + kNewline);
  }
  // argv[0] as the runtime delivers it: under Wine, the program's Windows path.
  std::string argv0 = kExe;
  if (kWine) {
    std::replace(argv0.begin(), argv0.end(), '/', '\\');
    argv0 = "Z:" + argv0;
  }
  EXPECT_EQ(run({}).err, "Hasznalat: " + argv0 + " [input.wav]" + kNewline);
}

TEST_F(Converter, UnopenableInputIsStatus2) {
  fs::create_directory(dir_ / "folder.wav");
  for (std::string name : {"missing.wav", "folder.wav", ""}) {
    const Outcome r = run({name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "nem letezik: `" + name + "`" + kNewline);
    EXPECT_FALSE(fs::exists(dir_ / (name + ".hang")));
  }
}

// A file that opens but cannot be read, from its first byte on (a failing
// disk or network drive; /proc/self/mem here), is a read error, status 6, for
// both programs: never a refusal of its format. What was read is shown.
TEST_F(Converter, UnreadableInputIsStatus6) {
  const std::string unreadable = kWine ? "Z:\\proc\\self\\mem" : "/proc/self/mem";
  ASSERT_TRUE(fs::exists(kBackExe)) << "HANG2WAV_EXE names no program: " << kBackExe;
  for (const std::string& program : {kExe, kBackExe}) {
    SCOPED_TRACE(program);
    exe_ = program;
    const Outcome r = run({unreadable});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, "Hiba olvasaskor" + kNewline);
    EXPECT_EQ(r.out.find("mem."), std::string::npos) << "an output named: " << r.out;
  }
}

TEST_F(Converter, OutputPathIsInputPathWithHangAppended) {
  const std::string file = canonical(8000, {7});
  for (std::string name : {"noext", "twice.hang", "a.b.wav"}) {
    const Outcome r = convert(name, file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.size() - name.size() - 5), name + ".hang");
    EXPECT_EQ(read_file(dir_ / (name + ".hang")), hang_text(8000, {7}));
  }
}

// The new text replaces the old whole, and nothing is left beside it.
TEST_F(Converter, ReplacesAnExistingHangFileWhole) {
  for (const std::string name : {"a.wav", "árvíztűrő.wav", "日本語.wav", "hang 🎵.wav"}) {
    write_file(dir_ / (name + ".hang"), std::string(10000, 'x'));
    EXPECT_EQ(convert(name, canonical(8000, {1, -2})).status, 0) << name;
    EXPECT_EQ(read_file(dir_ / (name + ".hang")), hang_text(8000, {1, -2})) << name;
    EXPECT_EQ(left_besides({name, name + ".hang"}), std::vector<std::string>{}) << name;
    fs::remove(dir_ / name);
    fs::remove(dir_ / (name + ".hang"));
  }
}

TEST_F(Converter, UnwritableHangFileIsStatus3) {
  write_file(dir_ / "a.wav", canonical(8000, {1, -2}));
  fs::create_directory(dir_ / "a.wav.hang");
  const Outcome r = run({"a.wav"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "nem irhato: `a.wav.hang`" + kNewline);
  EXPECT_EQ(r.out.substr(r.out.size() - 10), "a.wav.hang");
  EXPECT_TRUE(fs::is_directory(dir_ / "a.wav.hang"));
}

// On one stream (2>&1) the path comes before the message about it, as written.
TEST_F(Converter, UnwritableHangFileMessageFollowsThePath) {
  const std::string file = canonical(8000, {1, -2});
  write_file(dir_ / "a.wav", file);
  fs::create_directory(dir_ / "a.wav.hang");
  const Outcome r = run({"a.wav"}, {}, Output::kOneStream);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out,
            header_text(file, 8000, 1, 16, 1, 2) + "a.wav.hangnem irhato: `a.wav.hang`" + kNewline);
}

// Names in any script reach the file system and the output as the same UTF-8
// bytes: a Latin name with Hungarian letters, a CJK one, one outside the BMP.
const std::vector<std::string> kNamesInAnyScript = {"árvíztűrő.wav", "日本語.wav", "hang 🎵.wav"};

TEST_F(Converter, TakesFileNamesInAnyScript) {
  const std::vector<int16_t> samples = {1, -2, 300};
  const std::string file = canonical(22050, samples);
  for (const std::string& name : kNamesInAnyScript) {
    SCOPED_TRACE(name);
    const Outcome missing = run({name});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "nem letezik: `" + name + "`" + kNewline);

    const Outcome r = convert(name, file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, header_text(file, 22050, 1, 16, 1, 3) + name + ".hang");
    EXPECT_EQ(read_file(dir_ / (name + ".hang")), hang_text(22050, samples));
  }
}

// The hang file goes out in large writes, where a Windows text stream would
// cut every write into 2 KiB pieces.
TEST_F(Converter, WritesTheHangFileInLargeWrites) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 300000; ++i) samples.push_back(int16_t(uint32_t(i) * 40503u));
  write_file(dir_ / "big.wav", canonical(44100, samples));
  const fs::path log = root_ / "strace";
  std::vector<std::string> strace = kNoLeakCheck;
  strace.insert(strace.end(), {"strace", "-f", "-qq", "-y", "-e", "trace=write,pwrite64,writev",
                               "-o", log.string()});
  const Outcome r = run({"big.wav"}, strace);
  ASSERT_EQ(r.status, 0);
  const std::string expected = hang_text(44100, samples);
  EXPECT_EQ(read_file(dir_ / "big.wav.hang"), expected);
  std::ifstream trace(log);
  size_t writes = 0;
  for (std::string line; std::getline(trace, line);) {
    // The file a write goes to is named in the call, as "(3</folder/name>, ":
    // any file in the work folder (the text's file may have no name there yet).
    const std::string file = line.substr(0, line.find(">, "));
    writes += file.find(dir_.string() + "/") != std::string::npos;
  }
  EXPECT_GT(writes, 0u);
  EXPECT_LE(writes, expected.size() / 65536 + 4);
}

// Files as other programs write them must give exactly the samples that sox decodes.
TEST_F(Converter, MatchesWhatSoxDecodesFromRealWriters) {
  struct Writer {
    const char* command;
    uint32_t rate;
  };
  const std::string ffmpeg = "ffmpeg -loglevel error -y -f lavfi -i ";
  for (const Writer& w : std::vector<Writer>{
           {"sox -n -r 8000 -b 16 -c 1 in.wav synth 0.3 whitenoise", 8000},
           {"sox -n -r 22050 -b 16 -c 1 in.wav synth 0.2 sine 1000", 22050},
           {"sox -n -r 48000 -b 16 -c 1 in.wav synth 1.5 whitenoise vol 0.9", 48000},
           {"sox -n -r 96000 -b 24 -c 2 s.wav synth 0.1 pinknoise && sox s.wav -b 16 -c 1 in.wav",
            96000},
           {"$FF anoisesrc=d=0.3:r=11025 -ac 1 -c:a pcm_s16le in.wav", 11025},
           {"$FF sine=f=440:r=44100:d=0.2 -c:a pcm_s16le in.wav", 44100},
           {"$FF sine=f=440:r=16000:d=0.2 -c:a pcm_s16le -rf64 auto in.wav", 16000},
       }) {
    SCOPED_TRACE(w.command);
    std::string command = w.command;
    if (command.starts_with("$FF ")) command = ffmpeg + command.substr(4);
    shell(command + " && sox in.wav -t s16 decoded.raw");
    const std::vector<int16_t> decoded = samples_of(read_file(dir_ / "decoded.raw"));
    ASSERT_FALSE(decoded.empty());
    const Outcome r = run({"in.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir_ / "in.wav.hang"), hang_text(w.rate, decoded));
  }
}

TEST_F(LinuxConverter, ConvertsFromANamedPipe) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 300000; ++i) samples.push_back(int16_t(uint32_t(i) * 7919u));
  const std::string fmt = chunk("fmt ", fmt_payload(1, 1, 32000, 16));
  const std::string data = chunk("data", sample_bytes(samples));
  // The second file makes the reader skip a chunk larger than its view of the file by reading.
  for (const std::string& file :
       {canonical(32000, samples), riff(fmt + chunk("JUNK", std::string(200001, 'j')) + data)}) {
    const Outcome r = convert_from_pipe(file);
    fs::remove(dir_ / "pipe.wav");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, header_text(file, 32000, 1, 16, 1, 300000) + "pipe.wav.hang");
    EXPECT_EQ(read_file(dir_ / "pipe.wav.hang"), hang_text(32000, samples));
  }
}

// Each piece of samples is written before the next is read: a few MiB
// whatever the recording's size, from a file and from a named pipe.
// A run that lasts shows on a terminal how far it is, in per cent, on one
// line that it erases before it names its output; where standard error is a
// file or a pipe, as in every other case here, not a byte of it.
TEST_F(LinuxConverter, LongRunShowsHowFarItIsOnATerminal) {
  const std::string megabyte(1 << 20, '\x10');
  const uint32_t megabytes = 24;
  const std::string header = canonical_announcing(megabytes << 20, "");
  const fs::path pipe = dir_ / "slow.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  uint32_t sent = 0;
  // Three seconds of input, a piece every eighth of a second.
  PipeFeeder feeder(pipe, [&]() -> std::string {
    if (sent > 0) usleep(125000);
    return sent++ == 0 ? header : sent <= megabytes + 1 ? megabyte : "";
  });
  std::string program;  // the program as the fixture runs it: through qemu-user where needed
  for (const std::string& word : kRunner) program += "'" + word + "' ";
  program += "'" + exe_ + "'";
  const std::string command = "cd '" + dir_.string() + "' && script -qec \"" + program +
                              " slow.wav\" /dev/null </dev/null >'" + (root_ / "screen").string() +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  feeder.stop();
  EXPECT_EQ(status, 0) << command;
  const std::string screen = read_file(root_ / "screen");
  const size_t shown = screen.find("%");
  ASSERT_NE(shown, std::string::npos) << "no progress line: " << screen;
  // The line's end: a carriage return, blanks over the last per cent, another.
  const size_t back = screen.rfind('\r');
  const size_t erased = screen.rfind('\r', back - 1);
  ASSERT_LT(shown, erased);
  const std::string blanks = screen.substr(erased + 1, back - erased - 1);
  EXPECT_TRUE(blanks.size() >= 2 && blanks.find_first_not_of(' ') == std::string::npos)
      << "the line was not erased: " << screen.substr(shown);
  EXPECT_EQ(screen.substr(back + 1), "slow.wav.hang") << "said after the line was erased";
  EXPECT_EQ(fs::file_size(dir_ / "slow.wav.hang"), 5 + (megabytes << 20) / 2 * 5);
}

// Where standard error and output are files or pipes, they get the
// program's own words alone, not a byte of the progress line, even from a
// run long enough to show it (a WAV fed slowly through a named pipe, for
// about a second and a half): the summary on one, on the other the message
// of a recording cut short, or nothing.
TEST_F(LinuxConverter, NoProgressLineOnFilesOrPipes) {
  const std::string whole = canonical(8000, noise(1 << 19));  // four pieces of samples
  const std::string cut = canonical_announcing(2u << 20, std::string(1u << 20, '\x22'));
  struct Case {
    const char* name;
    const std::string& wav;
    bool pipes;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"files, a whole recording", whole, false, 0,
       header_text(whole, 8000, 1, 16, 1, 1 << 19) + "slow.wav.hang", ""},
      {"pipes, a recording cut short", cut, true, 6, header_text(cut, 8000, 1, 16, 1, 1 << 20),
       "Hiba olvasaskor\n"},
  };
  const fs::path pipe = dir_ / "slow.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    size_t sent = 0;
    // 64 KiB a tenth of a second.
    PipeFeeder feeder(pipe, [&]() -> std::string {
      if (sent > 0) usleep(100000);
      const std::string piece = c.wav.substr(sent, 64 << 10);
      sent += piece.size();
      return piece;
    });
    const Outcome r = c.pipes ? run_to_pipes({"slow.wav"}) : run({"slow.wav"});
    feeder.stop();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(LinuxConverter, MemoryStaysSmallWhateverTheSize) {
  if (kQemu) GTEST_SKIP() << "the runner's own memory would be measured";
  if (!env("WAV2HANG_SANITIZED").empty())
    GTEST_SKIP() << "the sanitizer's memory would be measured";
  const LargeRecording large = large_recording();
  write_file(dir_ / "big.wav", large.wav);
  for (const std::string name : {"big.wav", "pipe.wav"}) {
    SCOPED_TRACE(name);
    const Outcome r = name == "pipe.wav" ? convert_from_pipe(large.wav) : run_measured({name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, header_text(large.wav, 8000, 1, 16, 1, large.samples) + name + ".hang");
    EXPECT_TRUE(read_file(dir_ / (name + ".hang")) == large.text) << "not the text of the WAV";
    EXPECT_LE(r.peak_kib, 16 * 1024);
    fs::remove(dir_ / (name + ".hang"));
  }
}

// A recording cut short after megabytes of samples: status 6 after the dump
// and summary, no output name, and the old hang file as it was, whether its
// path is a file of its own or one of two names of a file: decided before a
// byte is written where the file's size says it, at the pipe's end where
// pieces were written already.
TEST_F(LinuxConverter, RecordingCutShortLeavesTheOldHangFile) {
  const std::string old_text = "8000\n1 2 3 ";
  const std::string cut = canonical_announcing(6u << 20, std::string(3u << 20, '\x11'));
  for (const bool hard_link : {false, true}) {
    for (const std::string name : {"file.wav", "pipe.wav"}) {
      SCOPED_TRACE(name + (hard_link ? ", a hard link" : ", a file of its own"));
      for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry);
      write_file(dir_ / (name + ".hang"), old_text);
      if (hard_link) fs::create_hard_link(dir_ / (name + ".hang"), dir_ / "other name");
      const Outcome r = name == "pipe.wav" ? convert_from_pipe(cut) : convert(name, cut);
      EXPECT_EQ(r.status, 6);
      EXPECT_EQ(r.err, "Hiba olvasaskor\n");
      EXPECT_EQ(r.out, header_text(cut, 8000, 1, 16, 1, 3u << 20));
      EXPECT_EQ(read_file(dir_ / (name + ".hang")), old_text);
      std::vector<std::string> expected = {name, name + ".hang"};
      if (hard_link) expected.push_back("other name");
      EXPECT_EQ(left_besides(expected), std::vector<std::string>{});
    }
  }
}

TEST_F(LinuxConverter, PipeThatSendsLessThanItAnnouncesIsStatus6WithBoundedMemory) {
  for (const std::string& sent : {std::string(16, 'x'), std::string(3 << 20, 'x')}) {
    const Outcome r = convert_from_pipe(canonical_announcing(0xfffffffe, sent));
    fs::remove(dir_ / "pipe.wav");
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, "Hiba olvasaskor\n");
    EXPECT_LT(r.peak_kib, 64 * 1024);
    EXPECT_FALSE(fs::exists(dir_ / "pipe.wav.hang"));
  }
}

TEST_F(LinuxConverter, FullDiskIsStatus3AndLeavesNoPartialFile) {
  std::vector<int16_t> loud(100000, -32768);
  write_file(dir_ / "a.wav", canonical(8000, loud));
  fs::create_symlink("/dev/full", dir_ / "a.wav.hang");
  const Outcome to_device = run({"a.wav"});
  EXPECT_EQ(to_device.status, 3);
  EXPECT_EQ(to_device.err, "nem irhato: `a.wav.hang`\n");
  EXPECT_EQ(fs::read_symlink(dir_ / "a.wav.hang"), "/dev/full");

  // A file size limit makes a regular file fill up part way through.
  fs::remove(dir_ / "a.wav.hang");
  const Outcome limited =
      run({"a.wav"}, {"sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\""});
  EXPECT_EQ(limited.status, 3);
  EXPECT_EQ(limited.err, "nem irhato: `a.wav.hang`\n");
  EXPECT_EQ(limited.out.substr(limited.out.size() - 10), "a.wav.hang");
  EXPECT_FALSE(fs::exists(dir_ / "a.wav.hang"));
}

// The README's recipe for a folder converts every file in it, whatever its name.
TEST_F(LinuxConverter, ConvertsAFolderWithFindAndXargs) {
  fs::create_directories(dir_ / "sub folder");
  std::vector<std::pair<std::string, std::vector<int16_t>>> files;
  int seed = 0;
  for (const char* name : {"plain.wav", "two words.wav", "sub folder/árvíztűrő.wav",
                           "sub folder/日本語 1.wav", "a 'quoted' name.wav"}) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back(int16_t(uint32_t(i + ++seed) * 2654435761u));
    write_file(dir_ / name, canonical(16000, samples));
    files.emplace_back(name, samples);
  }
  std::string program;
  for (const std::string& word : kRunner) program.append(word).append(" ");
  program.append("'").append(fs::absolute(kExe).string()).append("'");
  shell("find . -name '*.wav' -print0 | xargs -0 -n 1 -P \"$(nproc)\" " + program + " >/dev/null");
  for (const auto& [name, samples] : files) {
    EXPECT_EQ(read_file(dir_ / (name + ".hang")), hang_text(16000, samples)) << name;
  }
}

// The Windows program expands wildcards itself, as Windows shells leave them to it.
class WindowsConverter : public Converter {
 protected:
  void SetUp() override {
    if (!kWine) GTEST_SKIP() << "wildcards are expanded by the shell on Linux";
    Converter::SetUp();
  }
};

TEST_F(WindowsConverter, ExpandsWildcardsInTheArgument) {
  write_file(dir_ / "one.wav", canonical(8000, {5}));
  write_file(dir_ / "two.wav", canonical(8000, {6}));
  const Outcome both = run({"*.wav"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err.substr(0, 11), "Hasznalat: ");

  const Outcome single = run({"on?.wav"});
  EXPECT_EQ(single.status, 0);
  EXPECT_EQ(single.out.substr(single.out.size() - 12), "one.wav.hang");
  EXPECT_EQ(read_file(dir_ / "one.wav.hang"), hang_text(8000, {5}));

  const Outcome none = run({"none*.wav"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "nem letezik: `none*.wav`\r\n");
}

TEST_F(WindowsConverter, WildcardsMatchNamesInAnyScript) {
  write_file(dir_ / kNamesInAnyScript[0], canonical(8000, {5}));
  const Outcome single = run({"árv*.wav"});
  EXPECT_EQ(single.status, 0);
  EXPECT_EQ(single.err, "");
  EXPECT_TRUE(single.out.ends_with("\r\n" + kNamesInAnyScript[0] + ".hang"));
  EXPECT_EQ(read_file(dir_ / (kNamesInAnyScript[0] + ".hang")), hang_text(8000, {5}));

  write_file(dir_ / kNamesInAnyScript[1], canonical(8000, {6}));
  const Outcome both = run({"*.wav"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err.substr(0, 11), "Hasznalat: ");
}

}  // namespace
