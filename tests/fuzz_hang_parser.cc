// libFuzzer target: the hang reader on any bytes, read from a file. Each input is either
// refused at a line and column that lie inside it, or read as samples whose
// text, printed the way wav2hang prints them, reads back as the same samples;
// cut into pieces, it reads the same as whole, and every vector path the
// processor has reads it as the careful loop alone does: the same samples,
// clipped count, refusal, line, column and quoted token, with room for all
// the samples and with room for fewer, a room chosen by the input's size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "parse_paths.h"
#include "read_text.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// True when `line` and `column` name a byte of `text`, or its start when it
// is empty. A byte order mark is no column of the first line.
bool inside(const std::string& text, uint64_t line, uint64_t column) {
  size_t start = text.starts_with("\xef\xbb\xbf") ? 3 : 0;
  for (uint64_t at = 1; at < line; ++at) {
    start = text.find('\n', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  const uint64_t offset = start + column - 1;
  return column >= 1 && (offset < text.size() || offset == start) &&
         text.find('\n', start) >= offset;
}

// True when `a` and `b` read the text alike, refusals and all.
bool read_alike(const ReadText& a, const ReadText& b) {
  return a.outcome == b.outcome && a.rate == b.rate && a.samples == b.samples &&
         a.count == b.count && a.state.clipped == b.state.clipped &&
         a.state.error == b.state.error && a.state.error_line == b.state.error_line &&
         a.state.error_column == b.state.error_column &&
         quoted_token(a.state) == quoted_token(b.state);
}

std::string printed(uint32_t rate, const std::vector<int16_t>& samples) {
  std::string text = std::to_string(rate) + "\n";
  char number[16];
  for (int16_t sample : samples) {
    std::snprintf(number, sizeof number, "%d ", sample);
    text += number;
  }
  return text;
}

// Room for fewer samples than a text of `size` bytes can hold, anywhere from
// none to all, so that a vector path meets the room's end.
uint64_t room_for(size_t size) {
  return (uint64_t(size) * 2654435761u >> 7) % (size / 2 + 2);
}

// The careful loop's reading of `text` in pieces of `piece` bytes with room
// for `room` samples, after checking that every fast path the processor has
// reads it alike.
ReadText read_by_every_path(const TextFile& file, size_t piece, uint64_t room) {
  const ReadText careful = file.read(piece, room, nullptr);
  for (const ParsePath& path : kParsePaths) {
    if (!path.groups || !path.available()) continue;
    check(read_alike(careful, file.read(piece, room, path.groups)));
  }
  return careful;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const TextFile file(text);
  const size_t whole_piece = std::min(size + 1, kPieceBytes);
  const size_t cut_piece = 1 + size % 61;
  const ReadText whole = file.read(whole_piece);
  const ReadText cut = file.read(cut_piece);
  // A refused text's samples are handed on only up to the piece at fault.
  check(cut.outcome == whole.outcome && cut.count == whole.count &&
        cut.state.clipped == whole.state.clipped &&
        (whole.state.error || cut.samples == whole.samples));
  // Every fast path, whole and cut, reads as the careful loop alone does,
  // with room for every sample and with little room.
  const ReadText careful = read_by_every_path(file, whole_piece, kMaxWavSamples);
  const ReadText careful_cut = read_by_every_path(file, cut_piece, kMaxWavSamples);
  check(read_alike(careful, whole) && read_alike(careful_cut, cut));
  const uint64_t room = room_for(size);
  for (const size_t piece : {whole_piece, cut_piece}) {
    check(read_by_every_path(file, piece, room).count <= room);
  }
  if (whole.state.error) {
    check(inside(text, whole.state.error_line, whole.state.error_column));
    check(cut.state.error_line == whole.state.error_line &&
          cut.state.error_column == whole.state.error_column);
    // The token quoted is the same however the text was cut.
    check(quoted_token(cut.state) == quoted_token(whole.state));
    return 0;
  }
  const ReadText again = TextFile(printed(whole.rate, whole.samples)).read(4096);
  check(again.state.error == nullptr && again.state.clipped == 0 && again.rate == whole.rate &&
        again.samples == whole.samples);
  return 0;
}
