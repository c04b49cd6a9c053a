// The page's way into the programs: one run of either, on a file the page
// has mounted as the working folder, told to it as it goes.
#include <emscripten.h>

#include <cstdio>
#include <span>

#include "hang2wav.h"
#include "wav2hang.h"
#include "waveform.h"

namespace {

// JavaScript within, which the formatter would garble.
// clang-format off
EM_JS(void, page_progress, (double done, double total), { Module.pageProgress(done, total); });
// clang-format on

// The run's waveform, which the page reads once the run is over.
Waveform wave;
uint64_t input_bytes = 0;
uint32_t samples_rate = 0;  // the rate of the WAV file wav_samples_at last opened

void start(uint64_t total) {
  input_bytes = total;
}
void piece(std::span<const int16_t> samples, uint64_t done) {
  add_to_waveform(wave, samples);
  page_progress(double(done), double(input_bytes));
}
void end() {}

}  // namespace

// Runs wav2hang on `name` or, where `back`, hang2wav, as their command lines
// would, and returns the exit status; what they print is flushed to the page.
extern "C" EMSCRIPTEN_KEEPALIVE int convert(const char* name, int back) {
  const RunWatch watch = {start, piece, end};
  std::clearerr(stdout);  // a run starts with the streams as the program finds them
  std::clearerr(stderr);
  clear_waveform(wave);
  char wav2hang[] = "wav2hang", hang2wav[] = "hang2wav";
  char* argv[] = {back ? hang2wav : wav2hang, const_cast<char*>(name), nullptr};
  const int status = back ? run_hang2wav(2, argv, watch) : run_wav2hang(2, argv, watch);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

// The last run's waveform: its columns' least and most values, the columns
// begun, and the samples a column holds, for the page to read.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* waveform_low() {
  return wave.low;
}
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* waveform_high() {
  return wave.high;
}
extern "C" EMSCRIPTEN_KEEPALIVE size_t waveform_columns() {
  return wave.columns;
}
extern "C" EMSCRIPTEN_KEEPALIVE double waveform_samples() {
  return double(wave.samples);
}
extern "C" EMSCRIPTEN_KEEPALIVE double waveform_span() {
  return double(wave.span);
}

// Where the samples of the WAV file `name` start, as wav2hang finds them, or
// -1 where it refuses the file; wav_samples_rate() its rate. What wav2hang prints on
// the way is flushed for the worker to drop. The page reads a stretch of
// samples there again to show it closer than the waveform's columns.
extern "C" EMSCRIPTEN_KEEPALIVE double wav_samples_at(const char* name) {
  WavInput input;
  const bool opened = open_wav(name, input);
  std::fflush(stdout);
  std::fflush(stderr);
  samples_rate = input.rate;
  return opened ? double(input.data_offset) : -1;
}
extern "C" EMSCRIPTEN_KEEPALIVE double wav_samples_rate() {
  return samples_rate;
}
