// Writing the path itself, for both systems: what it held is kept until the
// text is whole.
#include "output_file.h"

#include "print.h"

namespace {

// The whole of the file at `path`, or nothing where it cannot be read.
std::optional<std::string> read_whole(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string text;
  char piece[1 << 16];
  for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) text.append(piece, got);
  const bool read = !std::ferror(file);
  std::fclose(file);
  if (!read) return std::nullopt;
  return text;
}

}  // namespace

void say_unwritable(const std::string& path) {
  std::fflush(stdout);
  print(stderr, "nem irhato: `%s`\n", path.c_str());
}

bool open_in_place(OutputFile& output) {
  output.writing = output.path;
  if (output.in_place_later) return true;
  if (output.owned) output.old_text = read_whole(output.path);
  output.stream = open_path(output.path);
  return output.stream != nullptr;
}

void undo_in_place(const OutputFile& output) {
  if (!output.old_text) {
    std::remove(output.path.c_str());
    return;
  }
  if (std::FILE* file = std::fopen(output.path.c_str(), "wb")) {
    std::fwrite(output.old_text->data(), 1, output.old_text->size(), file);
    std::fclose(file);
  }
}
