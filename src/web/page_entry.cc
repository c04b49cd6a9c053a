// The page's way into the programs: one run of either, on a file the page
// has mounted as the working folder, told to it as it goes.
#include <emscripten.h>

#include <cstdio>
#include <span>

#include "hang2wav.h"
#include "wav2hang.h"

namespace {

EM_JS(void, page_start, (double total), { Module.pageWatch.start(total); });
EM_JS(void, page_piece, (const int16_t* samples, size_t count, double done),
      { Module.pageWatch.piece(HEAP16.subarray(samples >> 1, (samples >> 1) + count), done); });
EM_JS(void, page_end, (), { Module.pageWatch.end(); });

void start(uint64_t total) {
  page_start(double(total));
}
void piece(std::span<const int16_t> samples, uint64_t done) {
  page_piece(samples.data(), samples.size(), double(done));
}

}  // namespace

// Runs wav2hang on `name` or, where `back`, hang2wav, as their command lines
// would, and returns the exit status; what they print is flushed to the page.
extern "C" EMSCRIPTEN_KEEPALIVE int convert(const char* name, int back) {
  const RunWatch watch = {start, piece, page_end};
  std::clearerr(stdout);  // a run starts with the streams as the program finds them
  std::clearerr(stderr);
  char wav2hang[] = "wav2hang", hang2wav[] = "hang2wav";
  char* argv[] = {back ? hang2wav : wav2hang, const_cast<char*>(name), nullptr};
  const int status = back ? run_hang2wav(2, argv, watch) : run_wav2hang(2, argv, watch);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
