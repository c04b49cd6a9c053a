// The chunk walk must find the same format and data however the file is cut
// into the pieces that the reader holds in memory.
#include <gtest/gtest.h>

#include "walk_in_pieces.h"
#include "wav_files.h"

namespace {

using namespace wav_files;

// The pointer borrows from `text`, so the string must outlive it and stay unchanged while it is in
// use.
const unsigned char* bytes_of(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

WavHeader walk_in_pieces(const std::string& file, size_t piece) {
  // The leading :: is needed: this overload hides the global one, and an unqualified call would
  // find only itself.
  return ::walk_in_pieces(bytes_of(file), file.size(), piece);
}

TEST(WalkChunks, SameResultForEveryPieceSize) {
  const std::string fmt = chunk("fmt ", fmt_payload(1, 1, 48000, 16, u16(0)));
  const std::string data = chunk("data", sample_bytes({1, 2, 3}));
  const std::string junk = chunk("JUNK", std::string(301, 'j'));
  // The odd 301-byte payload brings a pad byte that the walk must step over. The other orders put
  // data before fmt, or a one-byte fmt, too short to use, before the real one.
  for (const std::string& file : {riff(fmt + data), riff(junk + fmt + junk + data),
                                  riff(data + junk + fmt), riff(chunk("fmt ", "x") + fmt + data)}) {
    const WavHeader whole = walk_in_pieces(file, file.size());
    ASSERT_TRUE(whole.found_format && whole.found_data);
    EXPECT_EQ(whole.rate, 48000u);
    EXPECT_EQ(whole.data_size, 6u);
    EXPECT_EQ(file.substr(whole.data_offset, 6), sample_bytes({1, 2, 3}));
    // 24 bytes is the least that holds a chunk header (8) and the fmt fields (16).
    for (size_t piece = 24; piece < file.size(); ++piece) {
      const WavHeader cut = walk_in_pieces(file, piece);
      EXPECT_EQ(cut.rate, whole.rate) << piece;
      EXPECT_EQ(cut.data_offset, whole.data_offset) << piece;
      EXPECT_EQ(cut.data_size, whole.data_size) << piece;
    }
  }
}

TEST(WalkChunks, ChunkSizesNearFourGigabytesDoNotWrap) {
  // A chunk claiming 0xffffffff bytes must send the walk past the end, not back to the start.
  const std::string file = riff(chunk("fmt ", fmt_payload(1, 1, 8000, 16)) + "LIST" +
                                u32(0xffffffff) + chunk("data", "ab"));
  // LIST's payload starts at 44; 44 + 0xffffffff, padded to even, is 2^32 + 44, which 32 bits
  // would cut to 44, exactly where the data chunk begins.
  WavHeader header;
  walk_chunks(header, bytes_of(file), file.size(), 0);
  EXPECT_TRUE(header.found_format);
  EXPECT_FALSE(header.found_data);
  EXPECT_GT(header.next_chunk, uint64_t{0xffffffff});
}

TEST(ParseFixedHeader, MissingBytesReadAsZero) {
  const std::string full = canonical(8000, {1, 2});
  const WavHeader whole = parse_fixed_header(bytes_of(full), full.size());
  EXPECT_EQ(whole.rate, 8000u);
  EXPECT_EQ(whole.data_size, 4u);
  EXPECT_EQ(whole.data_offset, 44u);
  EXPECT_TRUE(whole.found_data);
  // The rate occupies bytes 24 to 27, so 26 bytes keep its low half; 8000 fits there and survives
  // whole.
  const WavHeader cut = parse_fixed_header(bytes_of(full), 26);
  EXPECT_EQ(cut.format, 1u);
  EXPECT_EQ(cut.rate, 8000u & 0xffff);
  EXPECT_EQ(cut.bits, 0u);
  EXPECT_EQ(cut.data_size, 0u);
  EXPECT_FALSE(cut.found_data);
}

}  // namespace
