// The hang reader takes the text wav2hang writes on either system and what
// people's own programs and editors write, and refuses anything else with
// the line and column of the token at fault, however the text is cut into
// the pieces it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "parse_paths.h"
#include "read_text.h"

namespace {

// Lines of plain samples that the vector path takes, put after a text's
// rate line so that what follows is met by it: the samples they hold, and
// how many lines.
const std::string kFillerLine = "12 -345 6789 -32768 +32767 0 7 -8 90 -100 2000 -30000\r\n";
const std::vector<int16_t> kFillerSamples = {12, -345, 6789, -32768, 32767, 0,
                                             7,  -8,   90,   -100,   2000,  -30000};
constexpr int kFillerLines = 40;

// Where a case's text stands among lines of filler.
enum class Filler { kNone, kBefore, kAround };
const char* const kFillerNames[] = {"", ", after the filler", ", amid the filler"};

// `text` with the filler after its rate line and, kAround, after a line
// break at its end too, so that a vector path meets the text itself; empty
// where it has no line break.
std::string with_filler(const std::string& text, Filler where = Filler::kBefore) {
  const size_t line_break = text.find('\n');
  if (where == Filler::kNone) return text;
  if (line_break == std::string::npos) return "";
  std::string filler;
  for (int i = 0; i < kFillerLines; ++i) filler += kFillerLine;
  return text.substr(0, line_break + 1) + filler + text.substr(line_break + 1) +
         (where == Filler::kAround ? "\n" + filler : "");
}

// What a case must read as: the rate, samples and clipped count of a text
// taken, or the refusal with its place and quoted token.
struct Expected {
  uint32_t rate = 0;
  std::vector<int16_t> samples;
  uint64_t clipped = 0;
  std::string error;  // empty where the text is taken
  uint64_t line = 0, column = 0;
  std::string token;
};

Expected taken(uint32_t rate, std::vector<int16_t> samples, uint64_t clipped = 0) {
  Expected expected;
  expected.rate = rate;
  expected.samples = std::move(samples);
  expected.clipped = clipped;
  return expected;
}

Expected refused_at(std::string error, uint64_t line, uint64_t column, std::string token) {
  Expected expected;
  expected.error = std::move(error);
  expected.line = line;
  expected.column = column;
  expected.token = std::move(token);
  return expected;
}

// At most `most` samples from `from` on, as text.
std::string some_samples(const std::vector<int16_t>& samples, size_t from, size_t most = 8) {
  std::string text;
  for (size_t i = from; i < samples.size() && i < from + most; ++i) {
    text += std::to_string(samples[i]) + " ";
  }
  return text + (samples.size() > from + most ? "..." : "");
}

std::string refusal(const std::string& error, uint64_t line, uint64_t column,
                    const std::string& token) {
  return error + " at " + std::to_string(line) + ":" + std::to_string(column) + ", quoting `" +
         token + "`";
}

// What `expected` says, in a line.
std::string described(const Expected& expected) {
  if (!expected.error.empty()) {
    return refusal(expected.error, expected.line, expected.column, expected.token);
  }
  return "rate " + std::to_string(expected.rate) + ", " + std::to_string(expected.samples.size()) +
         " samples (" + some_samples(expected.samples, 0) + "), " +
         std::to_string(expected.clipped) + " clipped";
}

// How `parsed` differs from `expected`, in a line; empty where it does not.
std::string difference(const ReadText& parsed, const Expected& expected) {
  const ParseState& state = parsed.state;
  const ExitStatus outcome = expected.error.empty() ? kConverted : kUnsupportedFormat;
  if (parsed.outcome != outcome) return "status " + std::to_string(parsed.outcome);
  const std::string got =
      state.error ? refusal(state.error, state.error_line, state.error_column, quoted_token(state))
                  : "";
  if (!expected.error.empty() || state.error) {
    const bool same = got == described(expected);
    return same ? "" : got.empty() ? "no error" : got;
  }
  if (parsed.rate != expected.rate) return "rate " + std::to_string(parsed.rate);
  if (parsed.samples != expected.samples) {
    const auto at = std::mismatch(parsed.samples.begin(), parsed.samples.end(),
                                  expected.samples.begin(), expected.samples.end());
    const size_t first = size_t(at.first - parsed.samples.begin());
    return std::to_string(parsed.samples.size()) + " samples, from sample " +
           std::to_string(first) + " on (" + some_samples(parsed.samples, first) +
           ") where it should be (" + some_samples(expected.samples, first) + ")";
  }
  if (state.clipped != expected.clipped) return std::to_string(state.clipped) + " clipped";
  return "";
}

// `text` in double quotes, each byte that is not printable ASCII as \xNN.
std::string escaped(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
    quoted += c >= 0x20 && c < 0x7f ? std::string(1, c) : hex;
  }
  return quoted + "\"";
}

// "1-5, 9, 12-13": sizes in order, as runs.
std::string as_runs(const std::vector<size_t>& sizes) {
  std::string text;
  for (size_t i = 0; i < sizes.size();) {
    size_t j = i;
    while (j + 1 < sizes.size() && sizes[j + 1] == sizes[j] + 1) ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(sizes[i]);
    if (j > i) text += "-" + std::to_string(sizes[j]);
    i = j + 1;
  }
  return text;
}

// Every path, each as the program runs it: whole groups from a vector path
// where the text allows, the careful loop for the rest.
class ReadHang : public testing::TestWithParam<ParsePath> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << "this processor has no " << GetParam().name;
  }
  ReadText read(const TextFile& file, size_t piece, uint64_t room = kMaxWavSamples) {
    return file.read(piece, room, GetParam().groups);
  }

  // Parses `text` in pieces of each size in `pieces` (every size up to the
  // text's when empty) and fails once where any reads other than
  // `expected`, naming the sizes that gave each wrong reading.
  void expect_in_pieces(const std::string& name, const std::string& text, const Expected& expected,
                        std::vector<size_t> pieces = {}, uint64_t room = kMaxWavSamples) {
    if (pieces.empty()) {
      for (size_t piece = 1; piece <= std::max<size_t>(text.size(), 1); ++piece) {
        pieces.push_back(piece);
      }
    }
    const TextFile file(text);
    std::map<std::string, std::vector<size_t>> wrong;
    for (size_t piece : pieces) {
      const std::string got = difference(read(file, piece, room), expected);
      if (!got.empty()) wrong[got].push_back(piece);
    }
    if (wrong.empty()) return;
    std::string report = name + ": should read as " + described(expected);
    for (const auto& [got, sizes] : wrong) {
      report += "\n  in pieces of " + as_runs(sizes) + " bytes: " + got;
    }
    ADD_FAILURE() << report;
  }
};

struct Accepted {
  const char* name;
  std::string text;
  uint32_t rate;
  std::vector<int16_t> samples;
  uint64_t clipped = 0;
};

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
    {"every rate a WAV header holds: 0", "0\n1", 0, {1}},
    {"every rate a WAV header holds: 2147483648", "2147483648\n1", 2147483648, {1}},
    {"every rate a WAV header holds: the highest", "4294967295\r\n1", 4294967295, {1}},
    {"a rate with a plus sign, leading zeros", "+0008000\n1", 8000, {1}},
    {"old Mac text: a CR alone ends each line", "8000\r1\r-2\r3\r", 8000, {1, -2, 3}},
    {"a CR alone after the rate's blanks, a CR LF after it", "8000 \t\r\r\n1", 8000, {1}},
    {"8 and 9 digits",
     "8000\n12345678 -00032768 +00032767 123456789 -000000001 -99999999",
     8000,
     {32767, -32768, 32767, 32767, -1, -32768},
     3},
    {"long runs of every blank",
     "8000\n" + std::string(100, ' ') + "1\n\n\t \v\f \r\n" + std::string(70, ' ') + "\n-2" +
         std::string(130, '\t') + "3 \n",
     8000,
     {1, -2, 3}},
};

TEST_P(ReadHang, TakesWhatPeopleWrite) {
  for (const Accepted& accepted : kAccepted) {
    for (const Filler where : {Filler::kNone, Filler::kBefore, Filler::kAround}) {
      const std::string text = with_filler(accepted.text, where);
      if (text.empty()) continue;
      Expected expected = taken(accepted.rate, accepted.samples, accepted.clipped);
      for (int i = 0; where != Filler::kNone && i < kFillerLines; ++i) {
        expected.samples.insert(expected.samples.begin(), kFillerSamples.begin(),
                                kFillerSamples.end());
        if (where == Filler::kAround) {
          expected.samples.insert(expected.samples.end(), kFillerSamples.begin(),
                                  kFillerSamples.end());
        }
      }
      expect_in_pieces(accepted.name + std::string(kFillerNames[int(where)]), text, expected);
    }
  }
}

struct Refused {
  std::string text;
  std::string error;
  uint64_t line, column;
  std::string token;  // as quoted
};

const Refused kRefused[] = {
    {"", "ures fajl", 1, 1, ""},
    {"x\n1 2", "hibas mintaveteli frekvencia", 1, 1, "x"},
    {"-8000\n1", "hibas mintaveteli frekvencia", 1, 1, "-8000"},
    {"  44.1k\n", "hibas mintaveteli frekvencia", 1, 3, "44.1k"},
    {"8000;\n1", "hibas mintaveteli frekvencia", 1, 1, "8000;"},
    {"4294967296\n", "hibas mintaveteli frekvencia", 1, 1, "4294967296"},
    {"99999999999999999999\n", "hibas mintaveteli frekvencia", 1, 1, "99999999999999999999"},
    {"+\n1", "hibas mintaveteli frekvencia", 1, 1, "+"},
    {"++8000\n1", "hibas mintaveteli frekvencia", 1, 1, "++8000"},
    {"+-8000\n1", "hibas mintaveteli frekvencia", 1, 1, "+-8000"},
    {" 8000+\n1", "hibas mintaveteli frekvencia", 1, 2, "8000+"},
    {"8000\r1 x", "hibas minta", 1, 8, "x"},
    {"\xef\xbb\xbf"
     "8000\r\r\n2 3\rx",
     "hibas minta", 2, 5, "x"},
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
    {std::string("RIFF$\0\0\0WAVEfmt \x10\0\0\0", 20), "ez WAV fajl: a wav2hang olvassa", 1, 1,
     "RIFF$\\x00\\x00\\x00WAVEfmt"},
    {"8000\n1 x 3", "hibas minta", 2, 3, "x"},
    {"8000\n1.5", "hibas minta", 2, 1, "1.5"},
    {"8000\n0.5 1", "hibas minta", 2, 1, "0.5"},
    {"8000\r\n7\r\n1e3", "hibas minta", 3, 1, "1e3"},
    {"8000\n2 --5", "hibas minta", 2, 3, "--5"},
    {"8000\n3 1-2 4", "hibas minta", 2, 3, "1-2"},
    {"8000\n2 -", "hibas minta", 2, 3, "-"},
    {"8000\n2 - 3", "hibas minta", 2, 3, "-"},
    {"8000\n+", "hibas minta", 2, 1, "+"},
    {"8000\n1,2", "hibas minta", 2, 1, "1,2"},
    {"8000\n1,2,3,4\n", "hibas minta", 2, 1, "1,2,3,4"},
    {"8000\n1;2;3", "hibas minta", 2, 1, "1;2;3"},
    {"8000\n1 \xc3\xa1rv\xc3\xadz 2", "hibas minta", 2, 3, "\\xc3\\xa1rv\\xc3\\xadz"},
    {std::string("8000\n1 \0 2", 10), "hibas minta", 2, 3, "\\x00"},
    {"8000\n1 \x7f 2", "hibas minta", 2, 3, "\\x7f"},
    {"8000\n1 ~\x1f 2", "hibas minta", 2, 3, "~\\x1f"},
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

TEST_P(ReadHang, RefusesAnythingElseSayingWhere) {
  for (const Refused& refused : kRefused) {
    for (const Filler where : {Filler::kNone, Filler::kBefore, Filler::kAround}) {
      const std::string text = with_filler(refused.text, where);
      if (text.empty() && where != Filler::kNone) continue;
      const bool filled = where != Filler::kNone && refused.line > 1;
      const uint64_t line = refused.line + (filled ? kFillerLines : 0);
      const Expected expected = refused_at(refused.error, line, refused.column, refused.token);
      expect_in_pieces(escaped(refused.text) + kFillerNames[int(where)], text, expected);
    }
  }
}

// A WAV file holds at most kMaxWavSamples samples: the reader's room for
// them ends there, and the first sample past it is refused where it starts.
TEST_P(ReadHang, SamplesBeyondTheRoomAreRefusedWhereTheyStart) {
  const std::string text = "8000\n1 2\n3 4";
  Expected too_many = refused_at("tul sok minta", 3, 3, "4");
  expect_in_pieces("4 samples, room for 3", text, too_many, {}, 3);
  expect_in_pieces("4 samples, room for 4", text, taken(8000, {1, 2, 3, 4}), {}, 4);
  // And where a vector path meets the end of the room.
  const size_t filler = kFillerLines * kFillerSamples.size();
  too_many.line += kFillerLines;
  expect_in_pieces("4 samples after the filler, room for 3 more", with_filler(text), too_many,
                   {64, kPieceBytes}, filler + 3);
  const TextFile filled(with_filler(text));
  for (size_t piece : {size_t{64}, kPieceBytes}) {
    EXPECT_EQ(read(filled, piece, filler + 3).count, filler + 3) << piece;
  }
  EXPECT_EQ(kMaxWavSamples, 2147483629u);
}

// Samples of one digit each, 32 to a 64-byte block, with the room ending
// at every place among them: inside a block, at its start and at its end.
// A vector path that starts a block without room for all it may hold
// writes past the room and misses the refusal.
TEST_P(ReadHang, DenseSamplesMeetTheRoomsEndAnywhere) {
  constexpr size_t kDense = 200;
  std::string text = "8000\n";
  std::vector<int16_t> samples;
  for (size_t i = 0; i < kDense; ++i) {
    samples.push_back(int16_t(i % 10));
    text += std::to_string(i % 10) + " ";
  }
  for (size_t room = 0; room <= kDense; ++room) {
    const std::vector<int16_t> held(samples.begin(), samples.begin() + ptrdiff_t(room));
    const Expected expected =
        room == kDense ? taken(8000, held)
                       : refused_at("tul sok minta", 2, 2 * room + 1, std::to_string(room % 10));
    expect_in_pieces("room for " + std::to_string(room), text, expected,
                     {64, 101, text.size(), kPieceBytes}, room);
  }
}

// Every 16-bit value as wav2hang prints it reads back as itself.
TEST_P(ReadHang, EveryValueReadsBack) {
  std::string text = "8000\n";
  Expected expected = taken(8000, {});
  for (int value = -32768; value <= 32767; ++value) {
    text += std::to_string(value) + " ";
    expected.samples.push_back(int16_t(value));
  }
  expect_in_pieces("every value", text, expected, {kPieceBytes, 4093, 7});
}

INSTANTIATE_TEST_SUITE_P(Paths, ReadHang, testing::ValuesIn(kParsePaths),
                         [](const testing::TestParamInfo<ParsePath>& info) {
                           return info.param.name;
                         });

}  // namespace
