// The hang reader takes the text wav2hang writes on either system and what
// people's own programs and editors write, and refuses anything else with
// the line and column of the token at fault, however the text is cut into
// the pieces it reads.
#include <gtest/gtest.h>

#include "parse_avx512.h"
#include "parse_in_pieces.h"

namespace {

// Every way to parse, each as the program runs it: whole groups from a vector
// path where the text allows, the careful loop for the rest.
struct Path {
  const char* name;
  bool (*available)();
  // Null makes the careful loop parse everything, so that row runs on any processor.
  TakeGroups groups;
};
// gtest finds this by the argument's type and shows a failing parameter by its name, not as raw
// bytes.
void PrintTo(const Path& path, std::ostream* out) {
  *out << path.name;
}

// Each row runs every TEST_P below, so a new path needs only a row here, with an availability
// check that holds it back on processors without its instructions.
const Path kPaths[] = {
    {"AVX512", has_avx512_parser, take_groups_avx512},
    {"Careful", [] { return true; }, nullptr},
};

class ParseHang : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the path's instructions are never
    // reached on a processor that lacks them.
    if (!GetParam().available()) GTEST_SKIP() << "this processor has no " << GetParam().name;
  }
  ParsedHang parse(const std::string& text, size_t piece, uint64_t room = kMaxWavSamples) {
    // The path is handed over explicitly, as parse_in_pieces would otherwise take the fastest one
    // and each row would test the same code.
    return parse_in_pieces(text, piece, room, GetParam().groups);
  }
};

// Lines of plain samples that the vector path takes, put after a text's
// rate line so that what follows is met by it: the samples they hold, and
// how many lines.
const std::string kFillerLine = "12 -345 6789 -32768 +32767 0 7 -8 90 -100 2000 -30000\r\n";
// Must match kFillerLine number for number: twelve samples, all in 16-bit range, so the filler
// adds nothing to the clipped count.
const std::vector<int16_t> kFillerSamples = {12, -345, 6789, -32768, 32767, 0,
                                             7,  -8,   90,   -100,   2000,  -30000};
// The filler line is 55 bytes, so 40 of them make 2200 bytes and 480 samples, which span many
// 64-byte pieces.
constexpr int kFillerLines = 40;

// `text` with the filler after its rate line; empty where it has no line break.
std::string with_filler(const std::string& text) {
  const size_t line_break = text.find('\n');
  // Callers take the empty string as a sign to skip the filled run.
  if (line_break == std::string::npos) return "";
  std::string filler;
  for (int i = 0; i < kFillerLines; ++i) filler += kFillerLine;
  // The cut falls just after the line feed, so a CR stays with the rate line: "8000\n1" becomes
  // "8000\n", the filler, then "1".
  return text.substr(0, line_break + 1) + filler + text.substr(line_break + 1);
}

struct Accepted {
  const char* name;
  std::string text;
  uint32_t rate;
  std::vector<int16_t> samples;
  // Counts samples changed by clipping; rows that leave it out expect none.
  uint64_t clipped = 0;
};

// In the clipping row five of the six numbers lie out of range; the last is a plain -1 behind many
// zeros, so length alone must not count as clipping.
const Accepted kAccepted[] = {
    {"as wav2hang writes it on Linux",
     "8000\n1 -2 32767 -32768 0 ",
     8000,
     {1, -2, 32767, -32768, 0}},
    {"as wav2hang writes it on Windows", "44100\r\n-5 6 ", 44100, {-5, 6}},
    {"no samples", "8000\n", 8000, {}},
    {"no samples, no line break", "8000", 8000, {}},
    {"one a line, CR LF, no final line break", "22050\r\n1\r\n-1\r\n2", 22050, {1, -1, 2}},
    {"byte order mark, blanks around the rate", "\xef\xbb\xbf \t16000\t \n3", 16000, {3}},
    {"tabs, blank lines and every other blank", "8000\n\t1\n\n\v2\f3\r\n\n", 8000, {1, 2, 3}},
    {"plus, leading zeros, minus zero", "8000\n+5 007 -0 -00012 +0", 8000, {5, 7, 0, -12, 0}},
    {"out of range: clipped to the nearer end",
     "8000\n32768 -32769 99999 -100000 123456789012345678901234567890 -00000000000000000000001",
     8000,
     {32767, -32768, 32767, -32768, 32767, -1},
     5},
    {"the highest rate", "2147483647\n1", 2147483647, {1}},
    {"long runs of every blank",
     "8000\n" + std::string(100, ' ') + "1\n\n\t \v\f \r\n" + std::string(70, ' ') + "\n-2" +
         std::string(130, '\t') + "3 \n",
     8000,
     {1, -2, 3}},
};

TEST_P(ParseHang, TakesWhatPeopleWrite) {
  for (const Accepted& accepted : kAccepted) {
    for (const bool filled : {false, true}) {
      const std::string text = filled ? with_filler(accepted.text) : accepted.text;
      if (filled && text.empty()) continue;
      std::vector<int16_t> samples = accepted.samples;
      for (int i = 0; filled && i < kFillerLines; ++i) {
        // The filler precedes the text's own samples, and as its copies are all alike, inserting
        // each at the front still gives the right order.
        samples.insert(samples.begin(), kFillerSamples.begin(), kFillerSamples.end());
      }
      // The last size gives the whole text in one piece; the small ones cut inside tokens and runs
      // of blanks.
      for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{100}, text.size()}) {
        SCOPED_TRACE(std::string(accepted.name) + (filled ? ", after the filler" : "") +
                     ", pieces of " + std::to_string(piece));
        const ParsedHang parsed = parse(text, piece);
        // Stops the test here, as the rate and samples of a refused text would only add misleading
        // failures.
        ASSERT_EQ(parsed.state.error, nullptr)
            << parsed.state.error << " at " << parsed.state.error_line << ":"
            << parsed.state.error_column;
        EXPECT_EQ(parsed.rate, accepted.rate);
        EXPECT_EQ(parsed.samples, samples);
        EXPECT_EQ(parsed.state.clipped, accepted.clipped);
      }
      // Only the bare text goes through every piece size, which moves the cut across each of its
      // bytes; the filled run ends this loop at once.
      for (size_t piece = 1; !filled && piece <= text.size(); ++piece) {
        EXPECT_EQ(parse(text, piece).samples, samples) << accepted.name << ", pieces of " << piece;
      }
    }
  }
}

struct Refused {
  std::string text;
  std::string error;
  // Both count from 1, and columns count bytes: a tab is one, a byte order mark none, so the x in
  // "8000\t x" is at column 7.
  uint64_t line, column;
  // Unprintable bytes appear as \x and two hex digits, and a token over 32 bytes is cut there and
  // given "...": 31 nines and an x stay whole, 32 nines and an x do not.
  std::string token;  // as quoted
};

// Texts with zero bytes give their length, since a plain literal would end at the first zero.
// Literals are split after \xbf where a digit follows, which the escape would otherwise swallow.
const Refused kRefused[] = {
    {"", "ures fajl", 1, 1, ""},
    {"x\n1 2", "hibas mintaveteli frekvencia", 1, 1, "x"},
    {"0\n", "hibas mintaveteli frekvencia", 1, 1, "0"},
    {"-8000\n1", "hibas mintaveteli frekvencia", 1, 1, "-8000"},
    {"+8000\n1", "hibas mintaveteli frekvencia", 1, 1, "+8000"},
    {"  44.1k\n", "hibas mintaveteli frekvencia", 1, 3, "44.1k"},
    {"8000;\n1", "hibas mintaveteli frekvencia", 1, 1, "8000;"},
    {"2147483648\n", "hibas mintaveteli frekvencia", 1, 1, "2147483648"},
    {"99999999999999999999\n", "hibas mintaveteli frekvencia", 1, 1, "99999999999999999999"},
    {"\n8000\n1", "hibas mintaveteli frekvencia", 1, 1, "\\x0a"},
    {" \t", "hibas mintaveteli frekvencia", 1, 1, " "},
    {"\xef\xbb\xbf", "hibas mintaveteli frekvencia", 1, 1, ""},
    {"\xef\xbb\xbf"
     "8000;",
     "hibas mintaveteli frekvencia", 1, 1, "8000;"},
    {"8000 1 2\n", "a frekvencia soraban mas is all", 1, 6, "1"},
    {"8000\t x\n", "a frekvencia soraban mas is all", 1, 7, "x"},
    {"\xef\xbb\xbf"
     "8000 x",
     "a frekvencia soraban mas is all", 1, 6, "x"},
    {"8000\r1 2 3", "a frekvencia soraban mas is all", 1, 5, "\\x0d"},
    {std::string("RIFF$\0\0\0WAVEfmt \x10\0\0\0", 20), "ez WAV fajl: a wav2hang olvassa", 1, 1,
     "RIFF$\\x00\\x00\\x00WAVEfmt"},
    {"8000\n1 x 3", "hibas minta", 2, 3, "x"},
    {"8000\n1.5", "hibas minta", 2, 1, "1.5"},
    {"8000\n0.5 1", "hibas minta", 2, 1, "0.5"},
    {"8000\r\n7\r\n1e3", "hibas minta", 3, 1, "1e3"},
    {"8000\n2 --5", "hibas minta", 2, 3, "--5"},
    {"8000\n2 -", "hibas minta", 2, 3, "-"},
    {"8000\n2 - 3", "hibas minta", 2, 3, "-"},
    {"8000\n+", "hibas minta", 2, 1, "+"},
    {"8000\n1,2", "hibas minta", 2, 1, "1,2"},
    {"8000\n1,2,3,4\n", "hibas minta", 2, 1, "1,2,3,4"},
    {"8000\n1;2;3", "hibas minta", 2, 1, "1;2;3"},
    {"8000\n1 \xc3\xa1rv\xc3\xadz 2", "hibas minta", 2, 3, "\\xc3\\xa1rv\\xc3\\xadz"},
    {std::string("8000\n1 \0 2", 10), "hibas minta", 2, 3, "\\x00"},
    {"8000\n" + std::string(70, ' ') + "\r\n" + std::string(100, '\t') + "\n \n   x", "hibas minta",
     5, 4, "x"},
    {"8000\n" + std::string(9, ' ') + "\x89" + std::string(9, ' ') + "1", "hibas minta", 2, 10,
     "\\x89"},
    {std::string("8000\n12\0", 8), "hibas minta", 2, 1, "12\\x00"},
    {"8000\n1 2\n\n 33 44 55x", "hibas minta", 4, 8, "55x"},
    {"8000\n123456789012345678901234567890x", "hibas minta", 2, 1,
     "123456789012345678901234567890x"},
    {"8000\n" + std::string(32, '9') + "x 1", "hibas minta", 2, 1, std::string(32, '9') + "..."},
    {"8000\n-" + std::string(31, '9') + "x", "hibas minta", 2, 1,
     "-" + std::string(31, '9') + "..."},
    {"8000\n" + std::string(31, '9') + "x", "hibas minta", 2, 1, std::string(31, '9') + "x"},
};

TEST_P(ParseHang, RefusesAnythingElseSayingWhere) {
  for (const Refused& refused : kRefused) {
    for (const bool filled : {false, true}) {
      const std::string text = filled ? with_filler(refused.text) : refused.text;
      if (filled && text.empty()) continue;
      const uint64_t line = refused.line + (filled && refused.line > 1 ? kFillerLines : 0);
      // The lower bound of 1 gives the empty text one run; without it the loop would never test
      // that row.
      for (size_t piece = 1; piece <= std::max<size_t>(text.size(), 1); ++piece) {
        SCOPED_TRACE("\"" + refused.text + "\"" + (filled ? " after the filler" : "") +
                     ", pieces of " + std::to_string(piece));
        const ParsedHang parsed = parse(text, piece);
        // Must stop the test on null, because the next check compares the error's characters with
        // a std::string.
        ASSERT_NE(parsed.state.error, nullptr);
        EXPECT_EQ(parsed.state.error, refused.error);
        EXPECT_EQ(parsed.state.error_line, line);
        EXPECT_EQ(parsed.state.error_column, refused.column);
        // The full token is expected even where a piece cut it, as parse_in_pieces hands the rest
        // to continue_token.
        EXPECT_EQ(quoted_token(parsed.state), refused.token);
      }
    }
  }
}

// A WAV file holds at most kMaxWavSamples samples: the reader's room for
// them ends there, and the first sample past it is refused where it starts.
TEST_P(ParseHang, SamplesBeyondTheRoomAreRefusedWhereTheyStart) {
  const std::string text = "8000\n1 2\n3 4";
  for (size_t piece = 1; piece <= text.size(); ++piece) {
    SCOPED_TRACE(piece);
    const ParsedHang parsed = parse(text, piece, 3);
    ASSERT_NE(parsed.state.error, nullptr);
    EXPECT_EQ(parsed.state.error, std::string("tul sok minta"));
    EXPECT_EQ(parsed.state.error_line, 3u);
    EXPECT_EQ(parsed.state.error_column, 3u);
    EXPECT_EQ(quoted_token(parsed.state), "4");
    // Filling the room exactly is no error.
    EXPECT_EQ(parse(text, piece, 4).state.error, nullptr);
  }
  // And where a vector path meets the end of the room.
  const size_t filler = kFillerLines * kFillerSamples.size();
  // Pieces of 64 bytes reach the limit after many calls, with the room shrinking each time; the
  // large size takes the whole text in one call.
  for (size_t piece : {size_t{64}, size_t{1} << 20}) {
    const ParsedHang parsed = parse(with_filler(text), piece, filler + 3);
    ASSERT_NE(parsed.state.error, nullptr) << piece;
    EXPECT_EQ(parsed.state.error_line, 3u + kFillerLines) << piece;
    EXPECT_EQ(parsed.state.error_column, 3u) << piece;
    // The samples before the refused one are kept, 483 in all, so a path may neither stop early
    // nor count past the room.
    EXPECT_EQ(parsed.samples.size(), filler + 3) << piece;
  }
  // At two bytes each, plus the 36 header bytes a RIFF size also counts, this makes 4294967294,
  // the largest even number that fits in 32 bits.
  EXPECT_EQ(kMaxWavSamples, 2147483629u);
}

// Every 16-bit value as wav2hang prints it reads back as itself.
TEST_P(ParseHang, EveryValueReadsBack) {
  std::string text = "8000\n";
  std::vector<int16_t> samples;
  // The counter is an int because an int16_t could never exceed 32767 and end the loop.
  for (int value = -32768; value <= 32767; ++value) {
    text += std::to_string(value) + " ";
    samples.push_back(int16_t(value));
  }
  // The first size holds the whole text; the others cut numbers apart, as 7 does at once:
  // "8000\n-3" and then "2768 -3".
  for (size_t piece : {size_t{1} << 20, size_t{4093}, size_t{7}}) {
    const ParsedHang parsed = parse(text, piece);
    ASSERT_EQ(parsed.state.error, nullptr) << piece;
    EXPECT_EQ(parsed.samples, samples) << piece;
  }
}

// The name becomes the end of each test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Paths, ParseHang, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& info) { return info.param.name; });

}  // namespace
