// An output whose path holds the old file until its text is whole.
#include "staged_output.h"

namespace {

// Copies what `from` holds to the end of `to`, a buffer at a time.
bool copy_all(std::FILE* from, OutputFile& to) {
  static char buffer[size_t{1} << 20];
  if (std::fseek(from, 0, SEEK_SET) != 0) return false;
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, from)) > 0;) {
    if (!write_output(to, buffer, got)) return false;
  }
  return !std::ferror(from);
}

// True where the text waits in a scratch file for the target itself.
bool text_in_scratch_file(const StagedOutput& staged) {
  return staged.text && staged.text != staged.output.stream;
}

// Opens the target itself, now that the text is whole, and writes there the
// head and the text that waited.
bool write_in_place(StagedOutput& staged, const void* head, size_t head_bytes) {
  OutputFile& file = staged.output;
  file.in_place_later = false;
  if (!open_in_place(file)) return false;
  std::setvbuf(file.stream, nullptr, _IONBF, 0);
  return (head_bytes == 0 || write_output(file, head, head_bytes)) && copy_all(staged.text, file);
}

void close_scratch_file(StagedOutput& staged) {
  if (text_in_scratch_file(staged)) std::fclose(staged.text);
  staged.text = nullptr;
}

}  // namespace

void start_staged(const std::string& path, StagedOutput& staged, size_t head_bytes) {
  staged.output.in_place_later = true;
  if (!open_output(path, staged.output)) {
    staged.failed = true;
    return;
  }
  std::FILE* stream = staged.output.stream;
  if (stream) {
    // No stdio buffer: each of the caller's writes goes out in one call.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const bool past_head = head_bytes == 0 || std::fseek(stream, long(head_bytes), SEEK_SET) == 0;
    staged.text = past_head ? stream : nullptr;
  } else {
    staged.text = open_scratch_file();
  }
  staged.failed = staged.text == nullptr;
}

void write_staged(StagedOutput& staged, const void* bytes, size_t size) {
  if (staged.failed) return;
  staged.failed = std::fwrite(bytes, 1, size, staged.text) != size;
}

bool finish_staged(StagedOutput& staged, const void* head, size_t head_bytes) {
  bool written = !staged.failed;
  if (text_in_scratch_file(staged)) {
    written = written && write_in_place(staged, head, head_bytes);
  } else if (head_bytes > 0) {
    written = written && std::fseek(staged.output.stream, 0, SEEK_SET) == 0 &&
              write_output(staged.output, head, head_bytes);
  }
  close_scratch_file(staged);
  return finish_output(staged.output, written);
}

void abandon_staged(StagedOutput& staged) {
  close_scratch_file(staged);
  finish_output(staged.output, false);
}
