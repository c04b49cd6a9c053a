// Output in a browser page: the text goes to the page as it comes, through
// a stream of its own whose writes the page keeps as pieces of a Blob, to be
// saved once whole, or writes to the file the user chose to save it in. A
// write and the end may wait there (the page's side says when). Nothing was
// there before, so nothing is replaced or written in place, and an
// abandoned output is only forgotten.
#define _GNU_SOURCE 1  // fopencookie
#include <emscripten.h>
#include <stdio.h>

#include "output_file.h"

namespace {

// The page's side: where the output is kept.
// JavaScript within, which the formatter would garble.
// clang-format off
EM_JS(void, page_output_start, (const char* name), {
  Module.pageOutput.start(UTF8ToString(name));
});
EM_JS(int, page_output_write, (double at, const char* bytes, size_t size), {
  return Module.pageOutput.write(at, HEAPU8.subarray(bytes, bytes + size));
});
EM_JS(int, page_output_end, (int whole), {
  return Module.pageOutput.end(whole !== 0);
});
// clang-format on

// The stream's position, which a seek sets and a write moves on.
struct Place {
  off_t at = 0;
};

ssize_t write_to_page(void* cookie, const char* bytes, size_t size) {
  auto* place = static_cast<Place*>(cookie);
  if (!page_output_write(double(place->at), bytes, size)) return -1;
  place->at += off_t(size);
  return ssize_t(size);
}

int seek_on_page(void* cookie, off_t* offset, int whence) {
  auto* place = static_cast<Place*>(cookie);
  if (whence != SEEK_SET) return -1;  // the writers seek only to a place they name
  place->at = *offset;
  return 0;
}

int close_on_page(void* cookie) {
  delete static_cast<Place*>(cookie);
  return 0;
}

}  // namespace

bool open_output(const std::string& path, OutputFile& output) {
  output.path = path;
  cookie_io_functions_t io = {};
  io.write = write_to_page;
  io.seek = seek_on_page;
  io.close = close_on_page;
  output.stream = fopencookie(new Place, "wb", io);
  if (output.stream) page_output_start(path.c_str());
  return output.stream != nullptr;
}

bool write_output(OutputFile& output, const void* bytes, size_t size) {
  return std::fwrite(bytes, 1, size, output.stream) == size;
}

bool finish_output(OutputFile& output, bool written) {
  if (!output.stream) return false;
  written = std::fclose(output.stream) == 0 && written;
  output.stream = nullptr;
  return page_output_end(written) && written;
}

bool open_in_place(OutputFile&) {
  return false;  // the page's output is always new
}

std::FILE* open_scratch_file() {
  return nullptr;
}
